/* A tiny-model .COM: code, data, .bss and the stack share one 64 KiB segment, and
   DOS loads the file at offset 100h. */
ENTRY(_start)

STACK_SIZE = 8192;
MINIMUM_STACK = 4096;
/* Each program's is set where it is linked (platform/homes/dos/CMakeLists.txt). */
FILE_LIMIT = DEFINED(FILE_LIMIT) ? FILE_LIMIT : 20480;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.startup))
        *(.text .text.*)
        *(.iplt)
    }
    .rodata : {
        *(.rodata .rodata.*)
    }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    .data : {
        *(.data .data.*)
        *(.got .got.plt .igot.plt)
    }
    /* A .COM has no loader to apply relocations: there must be none left. */
    .rel.dyn : {
        *(.rel.*)
    }
    __file_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }
    /* Buffers always written before they are read: not cleared at start. */
    .noinit (NOLOAD) : {
        *(.noinit .noinit.*)
    }
    __stack_top = ALIGN(., 16) + STACK_SIZE;
    __paragraphs_needed = (__stack_top + 15) / 16;

    /DISCARD/ : {
        *(.eh_frame*) *(.comment) *(.note*) *(.debug*)
    }
}

ASSERT(SIZEOF(.rel.dyn) == 0, "relocations left in a .COM")
ASSERT(__file_end - 0x100 <= FILE_LIMIT, "the .COM file exceeds its limit (VGAMIX.COM: 52 KiB, VGACONV.COM and VGAEXP.COM: 60 KiB)")
ASSERT(__stack_top <= 0xFFF0, "code, data, .bss and the stack do not fit in 64 KiB")
ASSERT(STACK_SIZE >= MINIMUM_STACK, "the stack is smaller than 4 KiB")
