#include "platform/shared/surface/surface.h"

#include "platform/shared/box/box.h"
#include "platform/shared/font/font.h"

#include <algorithm>
#include <cstring>

Mode12Surface::Mode12Surface()
{
    attributeAreas_[0].add(WHOLE_SCREEN);
    changes_.add(WHOLE_SCREEN);
}

Mode12Surface::Changes Mode12Surface::takeChanges()
{
    const Changes taken = changes_;
    changes_.clear();
    return taken;
}

void Mode12Surface::noteDrawn(const PixelRect &area, int attribute)
{
    attributeAreas_[static_cast<std::size_t>(attribute & 15)].add(area);
    changes_.add(area);
}

void Mode12Surface::notePaletteChange(const Palette &before)
{
    for (std::size_t i = 0; i < PALETTE_SIZE; ++i)
        if (palette_[i] != before[i])
            changes_.add(attributeAreas_[i]);
}

void Mode12Surface::setMode(int mode)
{
    // A mode set clears the screen and reloads the palette, as the BIOS does.
    mode_ = mode;
    palette_ = DEFAULT_PALETTE;
    textColour_ = mode == GRAPHICS_MODE ? GRAPHICS_TEXT_COLOUR : TEXT_MODE_COLOUR;
    windowTop_ = 1;
    windowBottom_ = TEXT_ROWS;
    clear();
}

void Mode12Surface::clear()
{
    pixels_.fill(0);
    cursorRow_ = windowTop_;
    cursorColumn_ = 1;
    for (auto &area : attributeAreas_)
        area.clear();
    attributeAreas_[0].add(WHOLE_SCREEN);
    changes_.add(WHOLE_SCREEN);
}

void Mode12Surface::restoreDefaultPalette()
{
    const Palette before = palette_;
    palette_ = DEFAULT_PALETTE;
    notePaletteChange(before);
}

void Mode12Surface::setPaletteEntry(int attribute, std::int32_t value)
{
    const Palette before = palette_;
    palette_[static_cast<std::size_t>(attribute & 15)] = levelsOfValue(value);
    notePaletteChange(before);
}

void Mode12Surface::fillRect(int x1, int y1, int x2, int y2, int attribute)
{
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, SCREEN_WIDTH - 1);
    y2 = std::min(y2, SCREEN_HEIGHT - 1);
    if (x1 > x2)
        return;
    for (int y = y1; y <= y2; ++y)
        std::memset(&pixels_[static_cast<std::size_t>(y * SCREEN_WIDTH + x1)], attribute & 15,
                    static_cast<std::size_t>(x2 - x1 + 1));
    noteDrawn({x1, y1, x2 - x1 + 1, y2 - y1 + 1}, attribute);
}

void Mode12Surface::drawBox(int x1, int y1, int x2, int y2, int attribute, bool filled)
{
    const BoxRectangles box = boxRectangles(x1, y1, x2, y2, filled);
    for (int i = 0; i < box.count; ++i) {
        const BoxRectangle &edge = box.rectangles[i];
        fillRect(edge.x1, edge.y1, edge.x2, edge.y2, attribute);
    }
}

void Mode12Surface::locateCursor(int row, int column)
{
    cursorRow_ = std::clamp(row, 1, TEXT_ROWS);
    cursorColumn_ = std::clamp(column, 1, TEXT_COLUMNS);
}

void Mode12Surface::setTextColour(int attribute)
{
    textColour_ = attribute & 15;
}

void Mode12Surface::setTextWindow(int top, int bottom)
{
    windowTop_ = std::clamp(top, 1, TEXT_ROWS);
    windowBottom_ = std::clamp(bottom, windowTop_, TEXT_ROWS);
    cursorRow_ = windowTop_;
    cursorColumn_ = 1;
}

void Mode12Surface::scrollWindow()
{
    // Only the window's rows move; the bottom row comes up blank.
    const std::size_t rowBytes = static_cast<std::size_t>(SCREEN_WIDTH * CELL_HEIGHT);
    std::uint8_t *top = &pixels_[static_cast<std::size_t>((windowTop_ - 1) * CELL_HEIGHT * SCREEN_WIDTH)];
    const std::size_t rows = static_cast<std::size_t>(windowBottom_ - windowTop_);
    std::memmove(top, top + rowBytes, rows * rowBytes);
    std::memset(top + rows * rowBytes, 0, rowBytes);
    // What was in the window's rows moves within them.
    const PixelRect band = {0, (windowTop_ - 1) * CELL_HEIGHT, SCREEN_WIDTH,
                            (windowBottom_ - windowTop_ + 1) * CELL_HEIGHT};
    for (auto &area : attributeAreas_)
        if (area.intersects(band))
            area.add(band);
    changes_.add(band);
}

void Mode12Surface::drawCharacter(unsigned char character)
{
    if (cursorColumn_ > TEXT_COLUMNS) {
        // Text that runs past the last column goes on at the start of the next row,
        // scrolling the window when that was its bottom row.
        cursorColumn_ = 1;
        if (cursorRow_ >= windowBottom_ && cursorRow_ >= windowTop_)
            scrollWindow();
        else
            ++cursorRow_;
    }
    const int left = (cursorColumn_ - 1) * CELL_WIDTH;
    const int top = (cursorRow_ - 1) * CELL_HEIGHT;
    for (int line = 0; line < CELL_HEIGHT; ++line) {
        const unsigned bits = FONT_8X16[character][line];
        std::uint8_t *row = &pixels_[static_cast<std::size_t>((top + line) * SCREEN_WIDTH + left)];
        for (int bit = 0; bit < CELL_WIDTH; ++bit)
            row[bit] = (bits & (0x80u >> bit)) != 0 ? static_cast<std::uint8_t>(textColour_) : 0;
    }
    const PixelRect cell = {left, top, CELL_WIDTH, CELL_HEIGHT};
    noteDrawn(cell, 0);
    noteDrawn(cell, textColour_);
    ++cursorColumn_;
}

void Mode12Surface::printText(std::string_view text)
{
    for (const char character : text)
        drawCharacter(static_cast<unsigned char>(character));
}
