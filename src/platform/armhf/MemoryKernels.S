@ Memory kernels for 32-bit ARMv7-A, in Thumb-2 like the rest of the build.
@ Arguments arrive in r0-r2 (AAPCS); only r0-r3 are used and nothing
@ touches the stack.

    .syntax unified
    .arch armv7-a
    .thumb
    .text

@ r0 = word address, r1 = word count
    .globl tests_memASM_read_block
    .type tests_memASM_read_block, %function
    .thumb_func
    .p2align 2
tests_memASM_read_block:
1:  ldr r3, [r0]
    add r0, r0, #4
    subs r1, r1, #1
    bne 1b
    bx lr
    .size tests_memASM_read_block, .-tests_memASM_read_block

@ r0 = word address, r1 = word count, r2 = value
    .globl tests_memASM_write_block
    .type tests_memASM_write_block, %function
    .thumb_func
    .p2align 2
tests_memASM_write_block:
1:  str r2, [r0]
    add r0, r0, #4
    subs r1, r1, #1
    bne 1b
    bx lr
    .size tests_memASM_write_block, .-tests_memASM_write_block

@ r0 = first link, r1 = link count; returns the link reached in r0.
@ Each load's address is the previous load's value: a dependent chain.
    .globl tests_memASM_latency
    .type tests_memASM_latency, %function
    .thumb_func
    .p2align 2
tests_memASM_latency:
1:  ldr r0, [r0]
    subs r1, r1, #1
    bne 1b
    bx lr
    .size tests_memASM_latency, .-tests_memASM_latency

    .section .note.GNU-stack,"",%progbits
