// The effective-clock loop for AArch64: w0 = rounds. Each round is 100
// additions on x1, each depending on the one before.

    .text
    .globl ombrix_dependent_adds
    .type ombrix_dependent_adds, %function
    .p2align 2
ombrix_dependent_adds:
    mov x1, #0
1:
    .rept 100
    add x1, x1, #1
    .endr
    subs w0, w0, #1
    b.ne 1b
    ret
    .size ombrix_dependent_adds, .-ombrix_dependent_adds

    .section .note.GNU-stack,"",%progbits
