/*
 * Keeps the screen as one attribute byte per pixel and records which parts a presenter has to show
 * again. Boxes reach the pixels through fillRect, text through nextTextRun, scrollWindow and
 * drawCells, and drawing adds its rectangle both to changes_ and to the area of the attribute
 * drawn. Those areas turn a palette change, which touches no pixel, into parts of the screen.
 * takeChanges hands over what has gathered and starts again from nothing.
 */
#include "platform/shared/surface/surface.h"

#include "platform/shared/box/box.h"
#include "platform/shared/font/font.h"

#include <algorithm>
#include <cstring>

Mode12Surface::Mode12Surface()
{
    // pixels_ starts zeroed, so attribute 0 covers the screen, and the first present has to show
    // all of it.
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
    // An area is not reduced when another attribute is drawn over it; only clear() empties it, so
    // it may be too large but not too small.
    attributeAreas_[static_cast<std::size_t>(attribute & 15)].add(area);
    changes_.add(area);
}

void Mode12Surface::notePaletteChange(const Palette &before)
{
    // Entries are compared by value, so setting one to the levels it already has adds no change.
    for (std::size_t i = 0; i < PALETTE_SIZE; ++i)
        if (palette_[i] != before[i])
            changes_.add(attributeAreas_[i]);
}

void Mode12Surface::setMode(int mode)
{
    // A mode set clears the screen and reloads the palette, as the BIOS does.
    mode_ = mode;
    palette_ = DEFAULT_PALETTE;
    cursor_ = textCursorOfMode(mode);
    // Comes after the new cursor is in place, because clear() homes the cursor to the top of its
    // window. It also marks the whole screen changed, which covers the palette set above.
    clear();
}

void Mode12Surface::clear()
{
    pixels_.fill(0);
    homeTextCursor(cursor_);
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
    // Without this, a box wholly off to one side would give memset a negative length turned into a
    // huge one: x1 = 700 with x2 cut to 639 gives -60. Rows need no such check, as the loop does
    // not run and an empty rectangle is not recorded.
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
    locateTextCursor(cursor_, row, column);
}

void Mode12Surface::setTextColour(int attribute)
{
    setTextCursorColour(cursor_, attribute);
}

void Mode12Surface::setTextWindow(int top, int bottom)
{
    setTextCursorWindow(cursor_, top, bottom);
}

void Mode12Surface::scrollWindow()
{
    // Only the window's rows move; the bottom row comes up blank.
    const std::size_t rowBytes = static_cast<std::size_t>(SCREEN_WIDTH * CELL_HEIGHT);
    const int windowTop = cursor_.windowTop;
    const int windowBottom = cursor_.windowBottom;
    std::uint8_t *top = &pixels_[static_cast<std::size_t>((windowTop - 1) * CELL_HEIGHT * SCREEN_WIDTH)];
    const std::size_t rows = static_cast<std::size_t>(windowBottom - windowTop);
    // The ranges overlap, hence memmove. A window of rows 3 to 5 moves two rows up and blanks row
    // 5; a window of one row moves nothing and is only blanked.
    std::memmove(top, top + rowBytes, rows * rowBytes);
    std::memset(top + rows * rowBytes, 0, rowBytes);
    // What was in the window's rows moves within them.
    const PixelRect band = {0, (windowTop - 1) * CELL_HEIGHT, SCREEN_WIDTH,
                            (windowBottom - windowTop + 1) * CELL_HEIGHT};
    for (auto &area : attributeAreas_)
        if (area.intersects(band))
            area.add(band);
    changes_.add(band);
}

void Mode12Surface::drawCells(int row, int column, std::string_view characters)
{
    const auto colour = static_cast<std::uint8_t>(cursor_.colour);
    const int top = (row - 1) * CELL_HEIGHT;
    int left = (column - 1) * CELL_WIDTH;
    for (const char character : characters) {
        // The cast keeps characters above 127 from becoming negative indices where char is signed.
        const auto *glyph = FONT_8X16[static_cast<unsigned char>(character)];
        for (int line = 0; line < CELL_HEIGHT; ++line) {
            const unsigned bits = glyph[line];
            std::uint8_t *pixel = &pixels_[static_cast<std::size_t>((top + line) * SCREEN_WIDTH + left)];
            for (int bit = 0; bit < CELL_WIDTH; ++bit)
                pixel[bit] = (bits & (0x80u >> bit)) != 0 ? colour : 0;
        }
        left += CELL_WIDTH;
    }
    const PixelRect cells = {(column - 1) * CELL_WIDTH, top, static_cast<int>(characters.size()) * CELL_WIDTH,
                             CELL_HEIGHT};
    // A cell is drawn whole, background as well as glyph, so both attributes are noted.
    noteDrawn(cells, 0);
    noteDrawn(cells, colour);
}

void Mode12Surface::printText(std::string_view text)
{
    while (!text.empty()) {
        // A run holds at least one character, so the loop ends. Five characters from column
        // TEXT_COLUMNS - 1 give a run of two, then one of three at column 1 of the next row.
        const TextRun run = nextTextRun(cursor_, text.size());
        if (run.scroll)
            scrollWindow();
        drawCells(run.row, run.column, text.substr(0, run.count));
        text.remove_prefix(run.count);
    }
}
