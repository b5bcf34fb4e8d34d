// Boxes in mode 12h, by hand: the compiler's code for them spent more instructions on its
// arguments than on the pixels of a small box. video.cpp keeps the state of the graphics
// controller (videoSetup, videoSetReset) and the clipping; this file paints.
//
// Boxes are painted in write mode 3: every pixel that a byte's mask selects takes the
// colour of set/reset, the others keep the latches. An AND with the mask reads the byte
// first, which loads the latches; in read mode 1 with no plane compared that read gives
// all ones, so the AND writes the mask itself. Whole bytes need no latches and are simply
// stored, four at a time where they can.
    .code16

    .set SETUP_BOXES, 1
    .set BYTES_PER_LINE, 80
    .set UNROLL, 16
    .set ROUND, UNROLL * BYTES_PER_LINE

    .section .rodata.drawMasks, "a"
// The pixels of a byte from pixel x & 7 to its end, from its start to x & 7, and x & 7
// alone.
leftMasks:
    .byte 0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01
rightMasks:
    .byte 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF
pixelBits:
    .byte 0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01

    .section .bss.drawState, "aw", @nobits
// Where the columns of the box being painted enter their loops (see startColumns).
andEntry: .skip 2
wordEntry: .skip 2
longEntry: .skip 2
// What a box's rows and columns share.
boxMasks: .skip 2
boxLast: .skip 2
rowQuads: .skip 2
rowRest: .skip 2

    .section .text.drawBoxes, "ax"

// One column down from DI (biased, see startColumns), CX rounds of 16 lines, entered
// part way in for the lines that make no whole round; called near. AND with AL, or a
// store of AX or EAX, a line. The displacements all take 16 bits, so every step of a
// loop has the same length.
    .macro COLUMN_LOOP name, step:vararg
\name:
    .irp line, 1280, 1360, 1440, 1520, 1600, 1680, 1760, 1840, 1920, 2000, 2080, 2160, 2240, 2320, 2400, 2480
    \step
    .endr
    addw $ROUND, %di
    decw %cx
    jnz \name
    ret
    .endm
    COLUMN_LOOP andLoop, andb %al, %fs:\line(%di)
    COLUMN_LOOP wordLoop, movw %ax, %fs:\line(%di)
    COLUMN_LOOP longLoop, movl %eax, %fs:\line(%di)

// Sets up columns of BX lines (at least one) from the video offset DI: the entries of
// the three loops, BX the rounds, SI the offset to start from, biased so that the
// entry's first step writes line one: 16-bit offsets wrap as the bias needs. CX, DI
// and flags are lost.
startColumns:
    movzwl %bx, %ecx
    negl %ecx
    andl $UNROLL - 1, %ecx          // the lines of the first round skipped
    addw $UNROLL - 1, %bx
    shrw $4, %bx
    imulw $-BYTES_PER_LINE, %cx, %si
    addw %di, %si
    subw $ROUND, %si
    leaw andLoop(%ecx, %ecx, 4), %di
    movw %di, andEntry
    leaw wordLoop(%ecx, %ecx, 4), %di
    movw %di, wordEntry
    leaw longLoop(%ecx, %ecx, 4), %di
    addw %cx, %di
    movw %di, longEntry
    ret

// Row by row from DI: the first byte in DL, CX whole bytes (four a store), the last in
// DH, BX rows (at least one), SI bytes from the last byte of a row to the first of the
// next. AX, CX, DI and flags are lost.
paintRows:
    pushw %es
    movw $0xA000, %ax
    movw %ax, %es
    movw %cx, %ax
    shrw $2, %cx
    movw %cx, rowQuads
    andw $3, %ax
    movw %ax, rowRest
    movl $0xFFFFFFFF, %eax
1:  andb %dl, %es:(%di)
    incw %di
    movw rowQuads, %cx
    rep stosl
    movw rowRest, %cx
    rep stosb
    andb %dh, %es:(%di)
    addw %si, %di
    decw %bx
    jnz 1b
    popw %es
    ret

// The first byte of a box from AX = x1, DX = y1, CX = x2 in DI, its width in bytes less
// one in DX, x1 & 7 in SI and x2 & 7 in BX; AX and CX are lost.
    .macro BOX_START
    imulw $BYTES_PER_LINE, %dx, %di
    movw %ax, %si
    shrw $3, %si
    addw %si, %di
    movw %cx, %dx
    shrw $3, %dx
    subw %si, %dx
    movw %ax, %si
    andw $7, %si
    movw %cx, %bx
    andw $7, %bx
    .endm

// fillCore: the rectangle AX = x1, DX = y1, CX = x2, BX = y2 (ordered, on the screen) in
// set/reset's colour, with FS at video memory: down the columns, the whole bytes between
// the edges four a store (the last four may overlap the ones before), or along the rows
// when they are few for its width. Called far; EAX, EBX, ECX, EDX, ESI and EDI are lost.
    .globl fillCore
fillCore:
    pushl %ebp
    subw %dx, %bx
    incw %bx
    movw %bx, %bp                   // rows
    BOX_START
    movb leftMasks(%si), %al
    movb rightMasks(%bx), %ah
    movw %bp, %bx
    testw %dx, %dx
    jnz 1f
    andb %ah, %al                   // one byte across
    call startColumns
    movw %si, %di
    movw %bx, %cx
    call *andEntry
    popl %ebp
    retl
1:  cmpw $4, %bx
    jb .LfillRows
    movw %bx, %cx
    shlw $2, %cx
    cmpw %cx, %dx
    ja .LfillRows                   // more than 4 rows' whole bytes: along the rows
    movw %ax, boxMasks
    call startColumns
    movb boxMasks, %al
    movw %si, %di
    movw %bx, %cx
    call *andEntry
    movb boxMasks + 1, %al
    movw %si, %di
    addw %dx, %di
    movw %bx, %cx
    call *andEntry
    movl $0xFFFFFFFF, %eax
    decw %dx                        // the whole bytes
    cmpw $4, %dx
    jb 3f
    leaw -3(%si), %di
    addw %dx, %di
    movw %di, boxLast
    decw %dx
    shrw $2, %dx
    jz 2f
    leaw 1(%si), %bp
4:  movw %bp, %di
    movw %bx, %cx
    call *longEntry
    addw $4, %bp
    decw %dx
    jnz 4b
2:  movw boxLast, %di
    movw %bx, %cx
    call *longEntry
    popl %ebp
    retl
3:  cmpw $2, %dx
    jb 5f
    leaw 1(%si), %di                // two or three: by words, the second overlapping
    movw %bx, %cx
    call *wordEntry
    cmpw $3, %dx
    jne 6f
    leaw 2(%si), %di
    movw %bx, %cx
    call *wordEntry
6:  popl %ebp
    retl
5:  testw %dx, %dx
    jz 6b
    leaw 1(%si), %di                // one
    movw %bx, %cx
    call *andEntry
    popl %ebp
    retl
.LfillRows:
    movw %ax, %si
    movw %dx, %cx
    movw %si, %dx
    decw %cx
    movw $BYTES_PER_LINE, %si
    subw %cx, %si
    decw %si
    call paintRows
    popl %ebp
    retl

// outlineCore: the outline of the box AX = x1, DX = y1, CX = x2, BX = y2 (ordered, on the
// screen, x1 < x2 and y1 < y2) in set/reset's colour, with FS at video memory: the top
// and bottom rows, then the two sides between them. Called far; EAX, EBX, ECX, EDX, ESI
// and EDI are lost.
    .globl outlineCore
outlineCore:
    pushl %ebp
    subw %dx, %bx
    movw %bx, %bp                   // height, at least 1
    BOX_START
    movb pixelBits(%si), %cl
    movb pixelBits(%bx), %ch
    movb leftMasks(%si), %al
    andb rightMasks(%bx), %al       // the top and bottom bytes when one byte across
    movb leftMasks(%si), %ah
    movb rightMasks(%bx), %bl
    movw %cx, boxMasks              // the sides' pixels
    imulw $BYTES_PER_LINE, %bp, %si
    testw %dx, %dx
    jnz 1f
    movw %si, %bx
    andb %al, %fs:(%di)
    andb %al, %fs:(%bx, %di)
    orb %ch, %cl
    movb %cl, %al
    addw $BYTES_PER_LINE, %di
    leaw -1(%bp), %bx
    testw %bx, %bx
    jz 9f
    call startColumns
    movw %si, %di
    movw %bx, %cx
    call *andEntry
9:  popl %ebp
    retl
1:  movw %dx, %cx                   // both rows, the first from DI
    decw %cx
    subw %dx, %si
    movb %bl, %dh
    movb %ah, %dl
    movw $2, %bx
    pushw %di
    pushw %cx
    call paintRows
    popw %dx                        // the width in bytes less two
    popw %di
    incw %dx
    leaw -1(%bp), %bx               // the sides' lines
    testw %bx, %bx
    jz 9b
    addw $BYTES_PER_LINE, %di
    call startColumns
    movb boxMasks, %al
    movw %si, %di
    movw %bx, %cx
    call *andEntry
    movb boxMasks + 1, %al
    movw %si, %di
    addw %dx, %di
    movw %bx, %cx
    call *andEntry
    popl %ebp
    retl

// void drawBox(int x1, int y1, int x2, int y2, Attribute attribute, bool filled), as
// platform.h declares it: x1, y1 and x2 in EAX, EDX and ECX, the rest on the stack. A box
// wholly on the screen is painted here; any other goes to drawClippedBox in video.cpp.
    .globl _Z7drawBoxiiiihb
_Z7drawBoxiiiihb:
    cmpb $0, videoGraphics
    je 9f
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 16(%esp), %ebx             // y2
    movw $0xA000, %si
    movw %si, %fs
    movl %eax, %edi
    movl %edx, %esi
    movw $0x3CE, %dx
    cmpb $SETUP_BOXES, videoSetup
    je 1f
    movb $SETUP_BOXES, videoSetup
    movw $0x0B05, %ax               // write mode 3, read mode 1
    outw %ax, %dx
    movw $0x0007, %ax               // no plane compared
    outw %ax, %dx
1:  movb 20(%esp), %ah              // the attribute into set/reset
    andb $15, %ah
    cmpb %ah, videoSetReset
    je 1f
    movb %ah, videoSetReset
    movb $0, %al
    outw %ax, %dx
1:  movl %edi, %eax
    movl %esi, %edx
    cmpl %ecx, %eax
    jle 1f
    xchgl %ecx, %eax
1:  cmpl %ebx, %edx
    jle 1f
    xchgl %ebx, %edx
1:  testl %eax, %eax
    js 3f
    testl %edx, %edx
    js 3f
    cmpl $639, %ecx
    jg 3f
    cmpl $479, %ebx
    jg 3f
    cmpb $0, 24(%esp)
    je 2f
    calll fillCore
    jmp 8f
2:  cmpl %ecx, %eax
    je 3f
    cmpl %ebx, %edx
    je 3f
    calll outlineCore
8:  popl %edi
    popl %esi
    popl %ebx
9:  retl
3:  movzbl 24(%esp), %esi
    pushl %esi
    pushl %ebx
    calll drawClippedBox
    addl $8, %esp
    jmp 8b

    .section .note.GNU-stack, "", @progbits
