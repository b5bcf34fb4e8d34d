/* Colours saved with vgamix, in the order they were saved.
   vgamix_colours: 6-bit VGA DAC levels in the order the DAC takes them (red,
   green, blue); vgamix_palette_values: BASIC PALETTE values, 65536 * blue +
   256 * green + red. */
#ifndef VGAMIX_COLOURS_H
#define VGAMIX_COLOURS_H

#define VGAMIX_COLOUR_COUNT 0
/* No colour is saved: C has no array of no entries, so the arrays are left out. */

#endif
