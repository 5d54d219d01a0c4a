// Memory kernels for AArch64. Arguments arrive in x0-x2 (AAPCS64); only
// scratch registers are used and nothing touches the stack.

    .text

// x0 = word address, x1 = word count
    .globl tests_memASM_read_block
    .type tests_memASM_read_block, %function
    .p2align 2
tests_memASM_read_block:
1:  ldr w3, [x0]
    add x0, x0, #4
    subs x1, x1, #1
    b.ne 1b
    ret
    .size tests_memASM_read_block, .-tests_memASM_read_block

// x0 = word address, x1 = word count, w2 = value
    .globl tests_memASM_write_block
    .type tests_memASM_write_block, %function
    .p2align 2
tests_memASM_write_block:
1:  str w2, [x0]
    add x0, x0, #4
    subs x1, x1, #1
    b.ne 1b
    ret
    .size tests_memASM_write_block, .-tests_memASM_write_block

// x0 = first link, x1 = link count; returns the link reached in x0.
// Each load is a full 64-bit pointer whose value is the next address.
    .globl tests_memASM_latency
    .type tests_memASM_latency, %function
    .p2align 2
tests_memASM_latency:
1:  ldr x0, [x0]
    subs x1, x1, #1
    b.ne 1b
    ret
    .size tests_memASM_latency, .-tests_memASM_latency

    .section .note.GNU-stack,"",%progbits
