@ The effective-clock loop for 32-bit ARMv7-A, in Thumb-2: r0 = rounds.
@ Each round is 100 additions on r1, each depending on the one before.

    .syntax unified
    .arch armv7-a
    .thumb
    .text

    .globl ombrix_dependent_adds
    .type ombrix_dependent_adds, %function
    .thumb_func
    .p2align 2
ombrix_dependent_adds:
    movs r1, #0
1:
    .rept 100
    adds r1, r1, #1
    .endr
    subs r0, r0, #1
    bne 1b
    bx lr
    .size ombrix_dependent_adds, .-ombrix_dependent_adds

    .section .note.GNU-stack,"",%progbits
