// DOS's EXEC (int 21h, AX = 4B00h) for the converter: DOS 2 returns from it with every
// register lost, SS:SP included, so the stack and the segments are set again from CS
// (the one segment of a tiny-model .COM) before anything is popped.
    .code16
    .section .text.callDosExec, "ax"
    .globl callDosExec
// void callDosExec(Registers *registers): AX, BX, DX and ES in; AX and the flags out.
callDosExec:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es
    movl %esp, %cs:savedStack
    movl 24(%esp), %ebp
    movw 12(%ebp), %es
    movw 0(%ebp), %ax
    movw 2(%ebp), %bx
    movw 6(%ebp), %dx
    int $0x21
    // MOVs keep the carry that tells how the call went.
    movw %cs, %bx
    movw %bx, %ss
    movl %cs:savedStack, %esp
    movw %bx, %ds
    cld
    pushfw
    movl 26(%esp), %ebp
    movw %ax, 0(%ebp)
    popw 16(%ebp)
    popw %es
    popw %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

    .section .bss.callDosExec, "aw", @nobits
    .balign 4
savedStack:
    .skip 4

    .section .note.GNU-stack, "", @progbits
