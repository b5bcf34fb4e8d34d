// The in-memory mode-12h surface: boxes, text cells, the text window and the palette.
#include "platform/shared/font/font.h"
#include "platform/shared/surface/surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Gives a test a surface of its own, so counts over the whole screen see only what that test drew.
std::unique_ptr<Mode12Surface> graphicsSurface()
{
    auto surface = std::make_unique<Mode12Surface>();
    surface->setMode(GRAPHICS_MODE);
    return surface;
}

// Reads the pixels as one flat run, one entry per pixel, so a stray pixel anywhere changes the
// total. That catches overdraw which checks of single points would miss.
int countAttribute(const Mode12Surface &surface, int attribute)
{
    int count = 0;
    for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i)
        count += surface.pixels()[i] == attribute;
    return count;
}

// Whether the cell holds `character` drawn opaquely in `attribute`.
bool cellShows(const Mode12Surface &surface, int row, int column, unsigned char character, int attribute)
{
    for (int y = 0; y < CELL_HEIGHT; ++y)
        for (int x = 0; x < CELL_WIDTH; ++x) {
            // The glyph's high bit is its leftmost pixel. A clear bit must show 0 rather than what
            // lay beneath, which is what opaque means here.
            const int expected = (FONT_8X16[character][y] & (0x80 >> x)) ? attribute : 0;
            // Rows and columns count from 1, so row 3, column 10 starts at pixel (72, 32).
            if (surface.pixel((column - 1) * CELL_WIDTH + x, (row - 1) * CELL_HEIGHT + y) != expected)
                return false;
        }
    return true;
}

} // namespace

TEST(Surface, GraphicsModeStartsClearWithDefaultsAndTextColour15)
{
    auto surface = std::make_unique<Mode12Surface>();
    // Dirties the pixels and the palette first; on an untouched surface the checks below could
    // pass even if setMode reset nothing.
    surface->drawBox(0, 0, 639, 479, 4, true);
    surface->setPaletteEntry(3, 0x3F3F3F);
    surface->setMode(GRAPHICS_MODE);
    EXPECT_EQ(countAttribute(*surface, 0), SCREEN_WIDTH * SCREEN_HEIGHT);
    EXPECT_EQ(surface->palette(), DEFAULT_PALETTE);
    EXPECT_EQ(surface->textColour(), 15);
    EXPECT_EQ(surface->cursorRow(), 1);
    EXPECT_EQ(surface->cursorColumn(), 1);
}

TEST(Surface, BoxesIncludeBothCorners)
{
    struct Case {
        int x1, y1, x2, y2;
        bool filled;
        int pixels;
    };
    // The corners are inclusive: 10 to 14 is 5 pixels, so the filled box has 25 and its outline 25
    // - 9 = 16. One case gives the corners in reverse order. The full-screen outline counts its
    // side columns as 478, since the top and bottom rows already hold the corners.
    const Case cases[] = {
        {10, 20, 10, 20, true, 1},
        {10, 20, 10, 20, false, 1},
        {10, 20, 14, 20, false, 5},
        {10, 20, 14, 24, false, 16},
        {10, 20, 14, 24, true, 25},
        {14, 24, 10, 20, true, 25},
        {0, 0, 639, 479, false, 2 * 640 + 2 * 478},
    };
    for (const Case &c : cases) {
        auto surface = graphicsSurface();
        surface->drawBox(c.x1, c.y1, c.x2, c.y2, 9, c.filled);
        // The exact count rules out pixels beyond the box, while the two corner checks below tie
        // it to the right place.
        EXPECT_EQ(countAttribute(*surface, 9), c.pixels) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
        EXPECT_EQ(surface->pixel(c.x1, c.y1), 9);
        EXPECT_EQ(surface->pixel(c.x2, c.y2), 9);
    }
}

TEST(Surface, OutlineLeavesTheInsideAlone)
{
    auto surface = graphicsSurface();
    surface->drawBox(100, 100, 200, 150, 2, true);
    surface->drawBox(100, 100, 200, 150, 15, false);
    EXPECT_EQ(surface->pixel(100, 125), 15);
    EXPECT_EQ(surface->pixel(200, 125), 15);
    EXPECT_EQ(surface->pixel(150, 100), 15);
    EXPECT_EQ(surface->pixel(150, 150), 15);
    EXPECT_EQ(surface->pixel(101, 101), 2);
    EXPECT_EQ(surface->pixel(199, 149), 2);
    // The box is 101 by 51 pixels with both edges included; the outline takes one from each side,
    // leaving 99 by 49.
    EXPECT_EQ(countAttribute(*surface, 2), 99 * 49);
}

TEST(Surface, TextIsOpaqueInTheTextColour)
{
    auto surface = graphicsSurface();
    // A background other than 0 makes the glyphs' cleared pixels visible, so transparent text
    // would fail.
    surface->drawBox(0, 0, 639, 479, 4, true);
    surface->locateCursor(3, 10);
    surface->setTextColour(13);
    // The last byte is 254, negative where char is signed, so this also checks that the font is
    // indexed with an unsigned value.
    surface->printText("A \xFE");
    EXPECT_TRUE(cellShows(*surface, 3, 10, 'A', 13));
    EXPECT_TRUE(cellShows(*surface, 3, 11, ' ', 13));
    EXPECT_TRUE(cellShows(*surface, 3, 12, 0xFE, 13));
    EXPECT_EQ(surface->pixel(8 * 12, 32), 4) << "the next cell is untouched";
    EXPECT_EQ(surface->cursorColumn(), 13);
    // Three cells of 8 by 16 lose the background, 384 pixels in all, and nothing else may.
    EXPECT_EQ(countAttribute(*surface, 4), 640 * 480 - 3 * 8 * 16);
}

TEST(Surface, OnlyTheWindowScrollsWhenTextRunsPastColumn80)
{
    auto surface = graphicsSurface();
    surface->locateCursor(28, 1);
    surface->printText("above");
    surface->setTextWindow(29, 30);
    surface->locateCursor(29, 80);
    // Fills the last column of row 29. The wrap is put off until another character needs a place,
    // so a text that ends exactly there moves nothing.
    surface->printText("X");
    EXPECT_EQ(surface->cursorRow(), 29) << "a full row waits for the next character before wrapping";
    surface->printText("Y");
    EXPECT_EQ(surface->cursorRow(), 30);
    EXPECT_EQ(surface->cursorColumn(), 2);
    EXPECT_TRUE(cellShows(*surface, 30, 1, 'Y', 15));
    surface->locateCursor(30, 80);
    // Z takes the last cell of the window's bottom row, and only the "!" forces the scroll.
    surface->printText("Z!");
    // Row 30 moved up to 29, row 30 came up blank and took the "!".
    EXPECT_TRUE(cellShows(*surface, 29, 1, 'Y', 15));
    // This cell held the X before the scroll, so Z here shows that row 30 replaced the old row 29.
    EXPECT_TRUE(cellShows(*surface, 29, 80, 'Z', 15));
    EXPECT_TRUE(cellShows(*surface, 30, 1, '!', 15));
    // Z stood here before the scroll; a blank shows that the new bottom row was cleared and not
    // just copied.
    EXPECT_TRUE(cellShows(*surface, 30, 80, ' ', 15));
    EXPECT_TRUE(cellShows(*surface, 28, 1, 'a', 15)) << "rows outside the window stay";
}

TEST(Surface, OneTextGoesOnRowByRow)
{
    auto surface = graphicsSurface();
    surface->locateCursor(5, 78);
    // The 84 characters split as 3 to the end of row 5, 80 across row 6 and 1 on row 7, all within
    // one call.
    surface->printText(std::string(3, 'a') + std::string(80, 'b') + "c");
    EXPECT_TRUE(cellShows(*surface, 5, 78, 'a', 15));
    EXPECT_TRUE(cellShows(*surface, 5, 80, 'a', 15));
    EXPECT_TRUE(cellShows(*surface, 6, 1, 'b', 15));
    EXPECT_TRUE(cellShows(*surface, 6, 80, 'b', 15));
    EXPECT_TRUE(cellShows(*surface, 7, 1, 'c', 15));
    // With attribute 0 each pixel is expected to be 0, so this checks that the neighbours on both
    // sides stayed empty.
    EXPECT_TRUE(cellShows(*surface, 5, 77, ' ', 0) && cellShows(*surface, 7, 2, ' ', 0));
    EXPECT_EQ(surface->cursorRow(), 7);
    EXPECT_EQ(surface->cursorColumn(), 2);
}

TEST(Surface, OneRowWindowScrollsClear)
{
    auto surface = graphicsSurface();
    surface->setTextWindow(30, 30);
    surface->locateCursor(30, 1);
    // Exactly fills the row without scrolling; the N that follows triggers the scroll.
    surface->printText(std::string(80, 'M'));
    surface->printText("N");
    EXPECT_TRUE(cellShows(*surface, 30, 1, 'N', 15));
    for (int column = 2; column <= 80; ++column)
        EXPECT_TRUE(cellShows(*surface, 30, column, ' ', 15)) << column;
    // The row of Ms must vanish, not move up into row 29 outside the window.
    EXPECT_TRUE(cellShows(*surface, 29, 1, ' ', 15));
}

TEST(Surface, PaletteEntriesTakeTheirLevelsAndRestore)
{
    auto surface = graphicsSurface();
    // Blue is the high byte, green the middle and red the low one, so the value unpacks to red 63,
    // green 22, blue 1.
    surface->setPaletteEntry(13, 65536 * 1 + 256 * 22 + 63);
    PaletteLevels expected{63, 22, 1};
    EXPECT_EQ(surface->palette()[13], expected);
    for (int attribute = 0; attribute < PALETTE_SIZE; ++attribute) {
        if (attribute != 13) {
            EXPECT_EQ(surface->palette()[attribute], DEFAULT_PALETTE[attribute]);
        }
    }
    // Shown somewhere, so restoring its colour changes the picture.
    surface->drawBox(0, 0, 9, 9, 13, true);
    // Takes the changes left by drawing the box, so that those found below come from restoring the
    // palette alone.
    surface->takeChanges();
    surface->restoreDefaultPalette();
    EXPECT_EQ(surface->palette(), DEFAULT_PALETTE);
    EXPECT_FALSE(surface->changes().empty());
}

TEST(Palette, ValuesUnpackIntoSixBitLevels)
{
    EXPECT_EQ(levelsOfValue(0), (PaletteLevels{0, 0, 0}));
    EXPECT_EQ(levelsOfValue(4144959), (PaletteLevels{63, 63, 63}));
    // 4134719 is 63 * 65536 + 23 * 256 + 63. The next value, 5951, is the same without its blue
    // part, so a swap of red and blue would show.
    EXPECT_EQ(levelsOfValue(4134719), (PaletteLevels{63, 23, 63}));
    EXPECT_EQ(levelsOfValue(5951), (PaletteLevels{63, 23, 0}));
    EXPECT_EQ(levelsOfValue(0x3F0000), (PaletteLevels{0, 0, 63}));
}

TEST(Palette, DefaultColoursAreTheStandardSixteen)
{
    // Red, green, blue of attributes 0 to 15 as the VGA BIOS loads them.
    const PaletteLevels expected[PALETTE_SIZE] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
    };
    // Attribute 6 breaks the pattern of its neighbours: its green is 21, not 42, which gives brown
    // instead of dark yellow.
    for (int attribute = 0; attribute < PALETTE_SIZE; ++attribute)
        EXPECT_EQ(DEFAULT_PALETTE[static_cast<std::size_t>(attribute)], expected[attribute]) << attribute;
}

TEST(Palette, SixBitLevelsRoundToTheNearestEightBitLevel)
{
    // Multiples of 21 scale to whole numbers, as 21 * 255 / 63 = 85, so these need no rounding and
    // are checked when the test is built.
    static_assert(LEVEL_8BIT[0] == 0 && LEVEL_8BIT[21] == 85 && LEVEL_8BIT[42] == 170 &&
                  LEVEL_8BIT[63] == 255);
    for (int level = 0; level <= LEVEL_MAXIMUM; ++level) {
        const double exact = level * 255.0 / 63.0;
        // Level 1 is 4.05 exactly and must become 4. No level falls halfway between two integers,
        // so just one result can pass.
        EXPECT_LE(std::fabs(LEVEL_8BIT[level] - exact), 0.5) << level;
        if (level > 0) {
            // Strictly rising values keep all the levels distinct after the conversion.
            EXPECT_GT(LEVEL_8BIT[level], LEVEL_8BIT[level - 1]) << level;
        }
    }
}
