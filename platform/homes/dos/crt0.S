// Start-up of a tiny-model .COM: DOS loads the file at offset 100h with CS = DS = ES = SS
// at the program segment prefix. The compiled C++ assumes a flat 32-bit view of that one
// segment, a clear direction flag, a zeroed .bss and constructors already run.
    .code16
    .section .startup, "ax"
    .globl _start
_start:
    cld
    // DOS gives a .COM the largest free block; PSP offset 2 holds the segment just past
    // it. Refuse to run when the image, its .bss and the stack do not fit.
    movw 2, %ax
    movw %cs, %bx
    subw %bx, %ax
    cmpw $__paragraphs_needed, %ax
    jb .Lno_memory
    movl $__stack_top, %esp

    // Four bytes a store; the last store may run up to three bytes into the stack.
    movw $__bss_start, %di
    movw $__bss_end + 3, %cx
    subw %di, %cx
    shrw $2, %cx
    xorl %eax, %eax
    rep stosl

    movw $__init_array_start, %si
.Lconstructors:
    cmpw $__init_array_end, %si
    jae .Lmain
    calll *(%si)
    addw $4, %si
    jmp .Lconstructors
.Lmain:
    calll dosMain
    movw $0x4c00, %ax
    int $0x21

.Lno_memory:
    movw $.Lno_memory_text, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4c01, %ax
    int $0x21
.Lno_memory_text:
    .ascii "vgamix: not enough memory\r\n$"

// Ctrl+C (int 23h) and Ctrl+Break (int 1Bh) are ignored: returning with IRET lets
// the program go on.
    .globl ignoreBreak
ignoreBreak:
    iret

// A critical error (int 24h) fails the DOS call instead of asking Abort, Retry, Fail
// on a graphics screen; the caller then reports it.
    .globl failCriticalError
failCriticalError:
    movb $3, %al
    iret

// Software interrupts with every general register in and out, given a pointer to
// struct Registers { ax, bx, cx, dx, si, di, es, bp, flags } (16-bit words).
// BIOS and DOS calls may change BP, SI, DI, DS and ES; all are restored here.
.macro INTERRUPT_CALL name, number
    .section .text.\name, "ax"
    .globl \name
\name:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es
    movl 24(%esp), %ebp
    pushl %ebp
    movw 12(%ebp), %es
    movw 0(%ebp), %ax
    movw 2(%ebp), %bx
    movw 4(%ebp), %cx
    movw 6(%ebp), %dx
    movw 8(%ebp), %si
    movw 10(%ebp), %di
    movw 14(%ebp), %bp
    int $\number
    cld
    pushfw
    pushw %es
    pushw %bp
    movl 6(%esp), %ebp
    movw %ax, 0(%ebp)
    movw %bx, 2(%ebp)
    movw %cx, 4(%ebp)
    movw %dx, 6(%ebp)
    movw %si, 8(%ebp)
    movw %di, 10(%ebp)
    popw 14(%ebp)
    popw 12(%ebp)
    popw 16(%ebp)
    addl $4, %esp
    popw %es
    popw %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl
.endm

    INTERRUPT_CALL callVideoBios, 0x10
    INTERRUPT_CALL callKeyboardBios, 0x16
    INTERRUPT_CALL callDos, 0x21

    .section .note.GNU-stack, "", @progbits
