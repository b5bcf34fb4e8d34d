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

#endif
