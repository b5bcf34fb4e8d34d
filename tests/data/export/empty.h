/* Colours saved with vgamix, in the order they were saved.
   vgamix_colours: 6-bit VGA DAC levels in the order the DAC takes them (red,
   green, blue); vgamix_palette_values: BASIC PALETTE values, 65536 * blue +
   256 * green + red. */
#ifndef VGAMIX_COLOURS_H
#define VGAMIX_COLOURS_H

#define VGAMIX_COLOUR_COUNT 0
/* No colour is saved: C has no array of no entries, so the arrays are left out. */

/* In mode 12h the BIOS points the 16 attributes at these DAC registers: 0 to 5
   at 0 to 5, 6 at 20, 7 at 7 and 8 to 15 at 56 to 63. Code that writes the DAC
   itself writes the register an attribute points at: registers 6 and 8 to 15
   show on no attribute, so writing those changes nothing on the screen. */
static const unsigned char vgamix_dac_registers[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

#define VGAMIX_SET_COUNT 0

/* vgamix_set_palette gives attributes 1 to VGAMIX_SET_COUNT (at most 15) the
   first colours in mode 12h, through ports 3C8h and 3C9h, where the program
   defines VGAMIX_OUTPORT(port, value) before the #include: outportb(port,
   value) for Borland and DJGPP, outp(port, value) for Watcom and Microsoft,
   outb(value, port) for glibc. */
#ifdef VGAMIX_OUTPORT
static void vgamix_set_palette(void)
{
    /* No colour is saved: nothing to set. */
}
#endif

#endif
