// Memory kernels for x86_64 (System V ABI). Arguments arrive in rdi, rsi,
// edx; only scratch registers are used and nothing touches the stack.

    .text

// rdi = word address, rsi = word count
    .globl tests_memASM_read_block
    .type tests_memASM_read_block, @function
    .p2align 4
tests_memASM_read_block:
1:  movl (%rdi), %eax
    addq $4, %rdi
    decq %rsi
    jnz 1b
    ret
    .size tests_memASM_read_block, .-tests_memASM_read_block

// rdi = word address, rsi = word count, edx = value
    .globl tests_memASM_write_block
    .type tests_memASM_write_block, @function
    .p2align 4
tests_memASM_write_block:
1:  movl %edx, (%rdi)
    addq $4, %rdi
    decq %rsi
    jnz 1b
    ret
    .size tests_memASM_write_block, .-tests_memASM_write_block

// rdi = first link, rsi = link count; returns the link reached in rax.
// Each load's address is the previous load's value: a dependent chain.
    .globl tests_memASM_latency
    .type tests_memASM_latency, @function
    .p2align 4
tests_memASM_latency:
    movq %rdi, %rax
1:  movq (%rax), %rax
    decq %rsi
    jnz 1b
    ret
    .size tests_memASM_latency, .-tests_memASM_latency

    .section .note.GNU-stack,"",@progbits
