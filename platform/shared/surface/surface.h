// An in-memory mode-12h screen: 640 x 480 attributes, the 16-entry palette, the text
// cursor, colour and window, and the 8 x 16 font. The desktop window shows one, and
// the tests draw into one, so what a test sees is what the window shows.
#pragma once

#include "platform/pc.h"
#include "platform/shared/surface/region.h"
#include "platform/shared/textcursor/text_cursor.h"

#include <array>
#include <cstdint>
#include <string_view>

class Mode12Surface {
  public:
    Mode12Surface();

    void setMode(int mode);
    void clear();
    void restoreDefaultPalette();
    void setPaletteEntry(int attribute, std::int32_t value);
    void drawBox(int x1, int y1, int x2, int y2, int attribute, bool filled);
    void locateCursor(int row, int column);
    void setTextColour(int attribute);
    void printText(std::string_view text);
    void setTextWindow(int top, int bottom);

    int mode() const { return mode_; }
    int pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y * SCREEN_WIDTH + x)]; }
    const std::uint8_t *pixels() const { return pixels_.data(); }
    const Palette &palette() const { return palette_; }
    int cursorRow() const { return cursor_.row; }
    int cursorColumn() const { return cursor_.column; }
    int textColour() const { return cursor_.colour; }
    int windowTop() const { return cursor_.windowTop; }
    int windowBottom() const { return cursor_.windowBottom; }

    // What changed since the changes were last taken: the pixels drawn, and wherever an
    // attribute whose palette entry changed is shown. A home that presents the surface
    // takes them, and presents only those parts.
    using Changes = PixelRegion<16>;
    const Changes &changes() const { return changes_; }
    Changes takeChanges();

  private:
    void fillRect(int x1, int y1, int x2, int y2, int attribute);
    void drawCells(int row, int column, std::string_view characters);
    void scrollWindow();
    void noteDrawn(const PixelRect &area, int attribute);
    void notePaletteChange(const Palette &before);

    std::array<std::uint8_t, SCREEN_WIDTH * SCREEN_HEIGHT> pixels_{};
    Palette palette_ = DEFAULT_PALETTE;
    int mode_ = TEXT_MODE;
    TextCursor cursor_;
    Changes changes_;
    // Where each attribute may be shown: a palette change needs those parts presented.
    std::array<PixelRegion<8>, PALETTE_SIZE> attributeAreas_{};
};
