/* Colours saved with vgamix, in the order they were saved.
   vgamix_colours: 6-bit VGA DAC levels in the order the DAC takes them (red,
   green, blue); vgamix_palette_values: BASIC PALETTE values, 65536 * blue +
   256 * green + red. */
#ifndef VGAMIX_COLOURS_H
#define VGAMIX_COLOURS_H

#define VGAMIX_COLOUR_COUNT 12

static const unsigned char vgamix_colours[VGAMIX_COLOUR_COUNT][3] = {
    {63, 23, 63}, /* Café crème, brûlée à la française */
    {63, 23,  0}, /* ╔══╗ box ║ drawing ╚══╝ ░▒▓█ */
    {63, 24,  0}, /* end * / and / * start, a* /b/ *c** / / * / */
    {62, 24,  0}, /* say "hello", it's */
    {62, 23,  0}, /* C:\DOS\GAMES\ ends with \ */
    {62, 22,  0}, /* ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ */
    {62, 21,  0}, /* ════════════════════════════════════════════════════════════ */
    {62, 20,  0},
    { 0,  0,  0}, /* black */
    {63, 63, 63}, /* white?? and a trigraph ??/ */
    {12, 50, 13}, /*    indented, trailing */
    {11, 50, 13}, /* αßΓ ≤ ≥ ± ÷ ° π Σ  nbsp */
};

static const long vgamix_palette_values[VGAMIX_COLOUR_COUNT] = {
    4134719L, /* Café crème, brûlée à la française */
       5951L, /* ╔══╗ box ║ drawing ╚══╝ ░▒▓█ */
       6207L, /* end * / and / * start, a* /b/ *c** / / * / */
       6206L, /* say "hello", it's */
       5950L, /* C:\DOS\GAMES\ ends with \ */
       5694L, /* ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ */
       5438L, /* ════════════════════════════════════════════════════════════ */
       5182L,
          0L, /* black */
    4144959L, /* white?? and a trigraph ??/ */
     864780L, /*    indented, trailing */
     864779L, /* αßΓ ≤ ≥ ± ÷ ° π Σ  nbsp */
};

/* In mode 12h the BIOS points the 16 attributes at these DAC registers: 0 to 5
   at 0 to 5, 6 at 20, 7 at 7 and 8 to 15 at 56 to 63. Code that writes the DAC
   itself writes the register an attribute points at: registers 6 and 8 to 15
   show on no attribute, so writing those changes nothing on the screen. */
static const unsigned char vgamix_dac_registers[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

#define VGAMIX_SET_COUNT 12

/* vgamix_set_palette gives attributes 1 to VGAMIX_SET_COUNT (at most 15) the
   first colours in mode 12h, through ports 3C8h and 3C9h, where the program
   defines VGAMIX_OUTPORT(port, value) before the #include: outportb(port,
   value) for Borland and DJGPP, outp(port, value) for Watcom and Microsoft,
   outb(value, port) for glibc. */
#ifdef VGAMIX_OUTPORT
static void vgamix_set_palette(void)
{
    unsigned attribute;
    for (attribute = 1; attribute <= VGAMIX_SET_COUNT; ++attribute) {
        VGAMIX_OUTPORT(0x3C8, vgamix_dac_registers[attribute]);
        VGAMIX_OUTPORT(0x3C9, vgamix_colours[attribute - 1][0]);
        VGAMIX_OUTPORT(0x3C9, vgamix_colours[attribute - 1][1]);
        VGAMIX_OUTPORT(0x3C9, vgamix_colours[attribute - 1][2]);
    }
}
#endif

#endif
