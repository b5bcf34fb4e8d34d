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
    .set UNROLL, 32
    .set UNROLL_SHIFT, 5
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
// Where the columns of the box being painted enter their loops (see START_COLUMNS).
andEntry: .skip 2
pairEntry: .skip 2
wordEntry: .skip 2
longEntry: .skip 2
// What a box's rows and columns share.
boxRounds: .skip 2
boxSkipped: .skip 2
boxColumn: .skip 2
boxSides: .skip 2
boxStride: .skip 2
boxLines: .skip 2
rowQuads: .skip 2
rowRest: .skip 2

    .section .text.drawBoxes, "ax"

// One column down from DI (biased, see START_COLUMNS), CX rounds of 32 lines, entered
// part way in for the lines that make no whole round; called near. AND with AL, with AL
// and AH in two columns BX bytes apart, or a store of AX or EAX, a line. The
// displacements all take 16 bits, so every step of a loop has the same length: 5 bytes,
// 10 for the pair, 6 for the long store.
    .macro COLUMN_LOOP name, kind
\name:
    .irp line, 2560, 2640, 2720, 2800, 2880, 2960, 3040, 3120, 3200, 3280, 3360, 3440, 3520, 3600, 3680, 3760, 3840, 3920, 4000, 4080, 4160, 4240, 4320, 4400, 4480, 4560, 4640, 4720, 4800, 4880, 4960, 5040
    .if \kind == 0
    andb %al, %fs:\line(%di)
    .elseif \kind == 1
    movw %ax, %fs:\line(%di)
    .elseif \kind == 2
    movl %eax, %fs:\line(%di)
    .else
    andb %al, %fs:\line(%di)
    andb %ah, %fs:\line(%bx, %di)
    .endif
    .endr
    addw $ROUND, %di
    decw %cx
    jnz \name
    ret
    .size \name, . - \name
    .endm
    COLUMN_LOOP andLoop, 0
    COLUMN_LOOP wordLoop, 1
    COLUMN_LOOP longLoop, 2
    COLUMN_LOOP pairLoop, 3

// Columns of BX lines (at least one) from the video offset DI: BX becomes the rounds,
// SI the offset to start from, biased so that the entry's first step writes the first
// line (16-bit offsets wrap as the bias needs), ECX the steps skipped. DI is lost.
    .macro START_COLUMNS
    movzwl %bx, %ecx
    negl %ecx
    andl $UNROLL - 1, %ecx
    addw $UNROLL - 1, %bx
    shrw $UNROLL_SHIFT, %bx
    imulw $-BYTES_PER_LINE, %cx, %si
    addw %di, %si
    subw $ROUND, %si
    .endm

// Routines as nm shows them, with their sizes, for a profile of the start.
    .macro END_OF name
    .type \name, @function
    .size \name, . - \name
    .endm

// The entry of a loop for the steps skipped (ECX), into `entry`; DI is lost.
    .macro ENTRY entry, loop, size
    .if \size == 5
    leaw \loop(%ecx, %ecx, 4), %di
    .elseif \size == 6
    leaw \loop(%ecx, %ecx, 4), %di
    addw %cx, %di
    .else
    leaw \loop(%ecx, %ecx, 8), %di
    addw %cx, %di
    .endif
    movw %di, \entry
    .endm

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
    END_OF paintRows

// The first byte of a box from SI = x1, DI = y1, CX = x2 in DI, its width in bytes less
// one in DX, x1 & 7 in SI and x2 & 7 in CX; AX is lost.
    .macro BOX_START
    imulw $BYTES_PER_LINE, %di, %di
    movw %si, %ax
    shrw $3, %ax
    addw %ax, %di
    movw %cx, %dx
    shrw $3, %dx
    subw %ax, %dx
    andw $7, %si
    andw $7, %cx
    .endm

// fillCore: the rectangle SI = x1, DI = y1, CX = x2, BX = y2 (ordered, on the screen) in
// set/reset's colour, with FS at video memory: down the columns, the edges as a pair,
// the whole bytes between four a store (the last four may overlap the ones before), or
// along the rows when they are few for its width. Called far; EAX, EBX, ECX, EDX, ESI and
// EDI are lost.
    .globl fillCore
fillCore:
    subw %di, %bx
    incw %bx                        // rows
    BOX_START
    movb leftMasks(%si), %al
    movb rightMasks(%ecx), %ah      // ECX is x2 & 7, its upper half clear
    testw %dx, %dx
    jnz 1f
    andb %ah, %al                   // one byte across
    START_COLUMNS
    ENTRY andEntry, andLoop, 5
    movw %si, %di
    movw %bx, %cx
    call *andEntry
    retl
1:  cmpw $4, %bx
    jb .LfillRows
    leaw (,%ebx,4), %cx             // EBX is the rows, its upper half clear
    cmpw %cx, %dx
    ja .LfillRows                   // more than 4 rows' whole bytes: along the rows
    START_COLUMNS
    ENTRY pairEntry, pairLoop, 10
    movw %cx, boxSkipped
    movw %bx, boxRounds
    movw %bx, %cx
    movw %dx, %bx
    movw %si, %di
    call *pairEntry
    movw boxRounds, %bx
    movl $0xFFFFFFFF, %eax
    decw %dx                        // the whole bytes
    jz 9f
    cmpw $4, %dx
    jb 3f
    movzwl boxSkipped, %ecx
    ENTRY longEntry, longLoop, 6
    leaw 1(%si), %di
    movw %di, boxColumn
    addw %dx, %si                   // the last four at SI - 3
    decw %dx
    shrw $2, %dx
    jz 2f
4:  movw boxColumn, %di
    movw %bx, %cx
    call *longEntry
    addw $4, boxColumn
    decw %dx
    jnz 4b
2:  leaw -3(%si), %di
    movw %bx, %cx
    call *longEntry
9:  retl
3:  cmpw $2, %dx
    jb 5f
    movzwl boxSkipped, %ecx         // two or three: by words, the second overlapping
    ENTRY wordEntry, wordLoop, 5
    leaw 1(%si), %di
    movw %bx, %cx
    call *wordEntry
    cmpw $3, %dx
    jne 9b
    leaw 2(%si), %di
    movw %bx, %cx
    call *wordEntry
    retl
5:  movzwl boxSkipped, %ecx         // one
    ENTRY andEntry, andLoop, 5
    leaw 1(%si), %di
    movw %bx, %cx
    call *andEntry
    retl
.LfillRows:
    movw %dx, %cx
    movw %ax, %dx
    decw %cx
    movw $BYTES_PER_LINE - 1, %si
    subw %cx, %si
    call paintRows
    retl
    END_OF fillCore

// outlineCore: the outline of the box SI = x1, DI = y1, CX = x2, BX = y2 (ordered, on the
// screen, x1 < x2 and y1 < y2) in set/reset's colour, with FS at video memory: the top
// and bottom rows, then the two sides between them as a pair. Called far; EAX, EBX, ECX,
// EDX, ESI and EDI are lost.
    .globl outlineCore
outlineCore:
    subw %di, %bx                   // height, at least 1
    imulw $BYTES_PER_LINE, %bx, %ax
    movw %ax, boxStride
    BOX_START
    xchgw %cx, %bx                  // BX = x2 & 7, CX = height
    movb pixelBits(%si), %al
    movb pixelBits(%bx), %ah
    movw %ax, boxSides
    movb leftMasks(%si), %al
    movb rightMasks(%bx), %ah
    decw %cx                        // the sides' lines
    testw %dx, %dx
    jnz 1f
    andb %ah, %al                   // one byte across
    movw boxStride, %bx
    andb %al, %fs:(%di)
    andb %al, %fs:(%bx, %di)
    jcxz 9f
    movw boxSides, %ax
    orb %ah, %al
    addw $BYTES_PER_LINE, %di
    movw %cx, %bx
    START_COLUMNS
    ENTRY andEntry, andLoop, 5
    movw %si, %di
    movw %bx, %cx
    call *andEntry
9:  retl
1:  movw %cx, boxLines
    movw boxStride, %bx             // both rows: their edges, ...
    andb %al, %fs:(%di)
    andb %al, %fs:(%bx, %di)
    movw %di, %si
    addw %dx, %di
    andb %ah, %fs:(%di)
    andb %ah, %fs:(%bx, %di)
    leaw 1(%si), %di                // ... and the whole bytes between, four, two or one
    movw %dx, %cx                   // at a time
    decw %cx
    movl $0xFFFFFFFF, %eax
    cmpw $4, %cx
    jb 3f
2:  movl %eax, %fs:(%di)
    movl %eax, %fs:(%bx, %di)
    addw $4, %di
    subw $4, %cx
    cmpw $4, %cx
    jae 2b
3:  testb $2, %cl
    jz 4f
    movw %ax, %fs:(%di)
    movw %ax, %fs:(%bx, %di)
    addw $2, %di
4:  testb $1, %cl
    jz 5f
    movb %al, %fs:(%di)
    movb %al, %fs:(%bx, %di)
5:  movw boxLines, %bx              // the sides' lines
    testw %bx, %bx
    jz 9b
    movw %si, %di
    addw $BYTES_PER_LINE, %di
    START_COLUMNS
    ENTRY pairEntry, pairLoop, 10
    movw %bx, %cx
    movw %dx, %bx
    movw %si, %di
    movw boxSides, %ax
    call *pairEntry
    retl
    END_OF outlineCore

// void drawBox(int x1, int y1, int x2, int y2, Attribute attribute, bool filled), as
// platform.h declares it: x1, y1 and x2 in EAX, EDX and ECX, the rest on the stack. A box
// wholly on the screen is painted here; any other goes to drawClippedBox in video.cpp,
// and every box to deferBox there while drawing is held back (videoDrawBoxAt).
    .globl _Z7drawBoxiiiihb
_Z7drawBoxiiiihb:
    jmpw *videoDrawBoxAt
    .globl drawBoxNow
drawBoxNow:
    cmpb $0, videoGraphics
    je 9f
    pushal                          // the arguments on the stack from 36(%esp)
    movl %eax, %esi
    movl %edx, %edi
    movw $0xA000, %ax
    movw %ax, %fs
    movl 36(%esp), %ebx             // y2
    cmpb $SETUP_BOXES, videoSetup
    jne .LsetUpBoxes
.LboxesSetUp:
    movb 40(%esp), %ah              // the attribute into set/reset
    andb $15, %ah
    cmpb %ah, videoSetReset
    je 1f
    movb %ah, videoSetReset
    movb $0, %al
    movw $0x3CE, %dx
    outw %ax, %dx
1:  cmpl %ecx, %esi
    jle 1f
    xchgl %ecx, %esi
1:  cmpl %ebx, %edi
    jle 1f
    xchgl %ebx, %edi
1:  movl %esi, %eax
    orl %edi, %eax
    js 3f
    cmpl $SCREEN_WIDTH - 1, %ecx
    jg 3f
    cmpl $SCREEN_HEIGHT - 1, %ebx
    jg 3f
    cmpb $0, 44(%esp)
    je 2f
    calll fillCore
8:  popal
9:  retl
2:  cmpl %ecx, %esi
    je 3f
    cmpl %ebx, %edi
    je 3f
    calll outlineCore
    popal
    retl
3:  movzbl 44(%esp), %eax
    pushl %eax
    pushl %ebx
    movl %esi, %eax
    movl %edi, %edx
    calll drawClippedBox
    addl $8, %esp
    jmp 8b
.LsetUpBoxes:
    movb $SETUP_BOXES, videoSetup
    movw $0x3CE, %dx
    movw $0x0B05, %ax               // write mode 3, read mode 1
    outw %ax, %dx
    movw $0x0007, %ax               // no plane compared
    outw %ax, %dx
    jmp .LboxesSetUp
    END_OF _Z7drawBoxiiiihb

// drawBox while drawing is held back (video.cpp, deferred_drawing.h): when the box's
// kind, attribute and corners are the start-up's next call, past it; else to
// deferBoxMissed. Only ever in the graphics mode.
    .globl deferBox
deferBox:
    pushl %esi
    movzwl videoStartupAt, %esi
    cmpl %eax, 2(%si)               // x1 (the end's kind fails below, past it)
    jne 1f
    cmpl %edx, 6(%si)
    jne 1f
    cmpl %ecx, 10(%si)
    jne 1f
    movl 8(%esp), %eax              // y2; x1 is the start-up's from here
    cmpl %eax, 14(%si)
    jne 2f
    movb 16(%esp), %al              // filled: 1, the kind's number, or 0
    movb 12(%esp), %ah              // the attribute
    cmpw %ax, (%si)
    jne 2f
    addw $DEFERRED_BOX_SIZE, videoStartupAt
    popl %esi
    retl
2:  movl 2(%si), %eax
1:  popl %esi
    jmp deferBoxMissed
    END_OF deferBox

// printText while drawing is held back, for text that is not the start-up's next call:
// nothing for no text, text that does not fit on the cursor's row to printTextRuns as
// drawn text goes, else to deferTextMissed.
    .globl deferTextOther
deferTextOther:
    testl %eax, %eax
    jz 9f
    movl videoText + 4, %ecx        // the column
    addl %eax, %ecx
    cmpl $TEXT_COLUMNS + 1, %ecx
    ja printTextRuns
    jmp deferTextMissed
9:  retl
    END_OF deferTextOther

// void printText(std::string_view text), as platform.h declares it: the length in EAX,
// the characters in EDX. Text in mode 12h that fits on the cursor's row is drawn here:
// opaque cells in one write per line, planes whose bit of the colour is clear taking 0
// from set/reset and the others the glyph's bits, so the background is 0. The glyphs
// come from the BIOS's font in place, two lines a read. Any other text goes to
// printTextRuns in video.cpp. While drawing is held back (only ever in the graphics
// mode), all text goes to the comparison of the start-up's next text (videoPrintTextAt,
// compare_plan.py) instead.
    .globl _Z9printTextSt17basic_string_viewIcSt11char_traitsIcEE
_Z9printTextSt17basic_string_viewIcSt11char_traitsIcEE:
    jmpw *videoPrintTextAt
    .globl printTextNow
printTextNow:
    testl %eax, %eax
    jz 9f
    cmpb $0, videoGraphics
    je printTextRuns
    movl videoText + 4, %ecx        // the column
    addl %eax, %ecx
    cmpl $TEXT_COLUMNS + 1, %ecx
    ja printTextRuns
    pushal
    movl %ecx, videoText + 4        // the cursor past the text
    movw videoText, %bx             // the cell's offset in video memory
    decw %bx
    imulw $BYTES_PER_LINE * 16, %bx, %bx
    addw %cx, %bx
    subw %ax, %bx
    decw %bx
    movl %eax, %ecx
    movl %edx, %esi
    subw %bx, %si                   // the characters at (BX, SI) as BX goes along
    movw $0xA000, %ax
    movw %ax, %fs
    movw videoFont, %ax
    movw %ax, %gs
    movw videoFont + 2, %bp
    movw $0x3CE, %dx
    cmpb $SETUP_TEXT, videoSetup
    jne .LsetUpText
.LtextSetUp:
    cmpb $0, videoSetReset
    je 1f
    movb $0, videoSetReset
    movw $0x0000, %ax
    outw %ax, %dx
1:
    movb videoText + 8, %ah         // set/reset on for the planes the colour lacks
    notb %ah
    andb $15, %ah
    cmpb %ah, videoEnableSetReset
    je 1f
    movb %ah, videoEnableSetReset
    movb $1, %al
    outw %ax, %dx
1:  movzbw (%bx, %si), %di
    shlw $4, %di
    .irp line, 0, 2, 4, 6, 8, 10, 12, 14
    movw %gs:\line(%bp, %di), %ax
    movb %al, %fs:\line * BYTES_PER_LINE(%bx)
    movb %ah, %fs:(\line + 1) * BYTES_PER_LINE(%bx)
    .endr
    incw %bx
    loop 1b
    popal
9:  retl
.LsetUpText:
    movb $SETUP_TEXT, videoSetup
    movw $0x0005, %ax               // write mode 0, read mode 0
    outw %ax, %dx
    jmp .LtextSetUp
    END_OF _Z9printTextSt17basic_string_viewIcSt11char_traitsIcEE

    .set DEFERRED_BOX_SIZE, 18
    .set SETUP_TEXT, 2
// Where drawBox and printText go: drawn at once unless drawing is held back.
    .section .data.videoDrawingAt, "aw"
    .globl videoDrawBoxAt
    .globl videoPrintTextAt
    .p2align 1
videoDrawBoxAt:
    .short drawBoxNow
videoPrintTextAt:
    .short printTextNow

    .set TEXT_COLUMNS, 80
    .set SCREEN_WIDTH, 640
    .set SCREEN_HEIGHT, 480
    .section .note.GNU-stack, "", @progbits
