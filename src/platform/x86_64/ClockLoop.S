// The effective-clock loop for x86_64 (System V ABI): edi = rounds. Each
// round is 100 additions on rax, each depending on the one before.

    .text
    .globl ombrix_dependent_adds
    .type ombrix_dependent_adds, @function
    .p2align 4
ombrix_dependent_adds:
    xorl %eax, %eax
1:
    .rept 100
    addq $1, %rax
    .endr
    decl %edi
    jnz 1b
    ret
    .size ombrix_dependent_adds, .-ombrix_dependent_adds

    .section .note.GNU-stack,"",@progbits
