// What a home that shows an in-memory mode-12h surface on its own screen shares: the
// picture at the largest whole multiple that fits, centred on black; the palette as the
// display's colours; and when to present (something changed since it was shown, and a
// frame is due). The presenter says which parts of the picture to put where; the home
// only puts those pixels on its screen.
// Freestanding, fixed size.
#pragma once

#include "platform/pc.h"
#include "platform/shared/surface/region.h"
#include "platform/shared/surface/surface.h"

#include <array>
#include <cstdint>

// One frame of a 60 Hz display, in milliseconds.
constexpr std::uint32_t FRAME_MILLISECONDS = 16;

// The largest whole multiple of 640 x 480 that fits in width x height, 1 at least.
int wholeScale(int width, int height);

// Where the picture lies in a target of a given size: scaled, centred, and clipped to
// the target's top left part when it is smaller than the picture.
struct PictureLayout {
    int scale = 1;
    int left = 0;
    int top = 0;
    int columns = 0; // of the picture that show
    int rows = 0;
};

PictureLayout layoutPicture(int targetWidth, int targetHeight);

// A part of the picture, in the picture's pixels, and where it lands on the target.
struct PresentArea {
    PixelRect picture;
    PixelRect target;
};

// What to present now. On a full repaint the borders, black, come with it.
struct PresentPlan {
    PictureLayout layout;
    bool full = false;
    int borderCount = 0;
    PixelRect borders[4];
    int areaCount = 0;
    PresentArea areas[Mode12Surface::Changes::CAPACITY];
};

// How a display packs a colour into a pixel of up to 32 bits: each 8-bit channel drops
// its low `loss` bits and moves up by `shift`; `opaque` is or-ed in (an alpha channel).
struct DisplayFormat {
    int redShift;
    int greenShift;
    int blueShift;
    int redLoss = 0;
    int greenLoss = 0;
    int blueLoss = 0;
    std::uint32_t opaque = 0;
};

using DisplayColours = std::array<std::uint32_t, PALETTE_SIZE>;

// The DAC's 6-bit levels as the display's colours, looked up per pixel as the hardware
// does, so a palette change recolours without redrawing.
DisplayColours displayColours(const Palette &palette, const DisplayFormat &format);

// Writes one area of the picture into a target of packed pixels of `bytesPerPixel`
// (1 to 4; the low bytes of the colour, as stored on a little-endian machine).
void convertArea(const Mode12Surface &surface, const DisplayColours &colours, const PresentArea &area,
                 int scale, std::uint8_t *target, int pitch, int bytesPerPixel);

// What a home does with the host's events, whatever the host: whenever the host may
// have lost the picture it was shown (a window shown, exposed or resized, a lost window
// surface or GPU context, a canvas cleared), the home calls pictureLost and the next
// present repaints the whole target; a repaint that the host clips to a part of the
// target (as Windows does a WM_PAINT's) draws the planClippedRepaint and leaves the
// changes pending, so that none counts as shown where it did not reach the screen.
class Presenter {
  public:
    // The host may have lost the picture: the whole target is drawn anew at the next
    // present.
    void pictureLost() { repaintAll_ = true; }
    // Every present then repaints all, as before only the changes were presented: for
    // the benchmark that compares the two.
    void presentWholePicture(bool whole) { presentWhole_ = whole; }

    // Whether there is anything to present: a change since it was shown or a repaint;
    // with `onlyIfDue`, only once a frame has passed since the last present.
    bool due(const Mode12Surface &surface, std::uint32_t nowMilliseconds, bool onlyIfDue) const;

    // Takes the surface's changes and says where they go on a target of the given size;
    // from now on they count as shown.
    PresentPlan plan(Mode12Surface &surface, int targetWidth, int targetHeight,
                     std::uint32_t nowMilliseconds);

    // The whole target, the picture as the surface holds it now, for a repaint that the
    // host clips to a part of it. Nothing counts as shown: the surface's changes stay
    // for the next plan, and a picture lost stays lost.
    PresentPlan planClippedRepaint(int targetWidth, int targetHeight) const;

  private:
    bool repaintAll_ = true;
    bool presentWhole_ = false;
    std::uint32_t lastPresent_ = 0;
    int shownWidth_ = 0;
    int shownHeight_ = 0;
};
