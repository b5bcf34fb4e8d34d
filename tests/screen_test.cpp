// The editor's picture at the exact pixels and text cells it is drawn at.
#include "test_support.h"

#include "editor/editor.h"
#include "editor/screen.h"

#include <string>

namespace {

// Every pixel of the fixed picture as it should be after start-up, worked out from
// the layout rather than from the drawing code.
int expectedPicturePixel(int x, int y)
{
    // Swatches: outlines of 31 x 31 pixels sharing vertical edges, fills inside a black ring.
    if (y >= 100 && y <= 130 && x >= 80 && x <= 560) {
        // The edges lie 30 pixels apart, at 80, 110 and so on up to 560, which makes 16 swatches.
        const bool edge = y == 100 || y == 130 || (x - 80) % 30 == 0;
        if (edge)
            return 15;
        const int i = (x - 80) / 30;
        // For x = 472, i is 392 / 30 = 13 and inX is 472 - 470 = 2, the first column of the fill.
        // One pixel further left inX is 1, which is the black ring.
        const int inX = x - (80 + 30 * i);
        if (inX >= 2 && inX <= 28 && y >= 102 && y <= 128)
            return i;
        return 0;
    }
    if (x >= 100 && x <= 300 && y >= 200 && y <= 300) {
        // The left panel is a white outline around black; the right one below is solid white. Both
        // hold a box of attribute 13 set in by 25 pixels.
        if (x == 100 || x == 300 || y == 200 || y == 300)
            return 15;
        return x >= 125 && x <= 275 && y >= 225 && y <= 275 ? 13 : 0;
    }
    if (x >= 340 && x <= 540 && y >= 200 && y <= 300)
        return x >= 365 && x <= 515 && y >= 225 && y <= 275 ? 13 : 15;
    for (int i = 0; i < 3; ++i) {
        // The bars start at 140, 290 and 440 and are 51 pixels wide and high. A black ring one
        // pixel wide separates fill and frame.
        const int left = 140 + 150 * i;
        if (x >= left && x <= left + 50 && y >= 375 && y <= 425) {
            if (x >= left + 2 && x <= left + 48 && y >= 377 && y <= 423)
                return CHANNEL_BAR_ATTRIBUTES[i];
            // At start-up only the first bar has a white frame; around the others the same pixels
            // are black.
            const bool frame = x == left || x == left + 50 || y == 375 || y == 425;
            return frame && i == 0 ? 15 : 0;
        }
    }
    return 0;
}

// The status line's text and which columns are readouts (drawn in 13).
const std::string STATUS_TEXT = std::string("\x1B\x1A Color \xFE \x18\x19") +
                                " Intensity \xFE HOME Reset \xFE INS Save \xFE END Exit" + " \xFE B 63" +
                                " \xFE G 23" + " \xFE R 63";

int statusColour(int column)
{
    // Columns count from 1. Each readout is two cells wide, and they start seven columns apart.
    return (column >= 64 && column <= 65) || (column >= 71 && column <= 72) || (column >= 78 && column <= 79)
               ? 13
               : 15;
}

} // namespace

class ScreenTest : public MixerTest {};

TEST_F(ScreenTest, ThePictureIsExactToThePixel)
{
    run("");
    // Every wrong pixel is counted, but only the first nine are reported, so a shifted picture
    // does not flood the output.
    int wrong = 0;
    // Leaves out the first and last 16 pixel rows, which hold the title and the status line; other
    // tests check those cell by cell.
    for (int y = 16; y < 464; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            if (pixel(x, y) != expectedPicturePixel(x, y) && ++wrong < 10) {
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << pixel(x, y) << ", expected "
                              << expectedPicturePixel(x, y);
            }
    EXPECT_EQ(wrong, 0);
}

TEST_F(ScreenTest, TitleStartsAtColumn27InWhite)
{
    run("");
    const std::string title = "COLOR ATTRIBUTE CALCULATOR";
    for (int column = 1; column <= TEXT_COLUMNS; ++column) {
        // The title has 26 characters and so fills columns 27 to 52. Outside them the index is out
        // of range and a blank is expected.
        const int index = column - 27;
        const unsigned char character = index >= 0 && index < static_cast<int>(title.size())
                                            ? static_cast<unsigned char>(title[index])
                                            : ' ';
        EXPECT_EQ(cellPixels(1, column), expectedCell(character, 15)) << "column " << column;
    }
}

TEST_F(ScreenTest, StatusLineHas79CellsInTheirColours)
{
    // Has to stop the test on failure, because the loop indexes the text up to column 79.
    ASSERT_EQ(STATUS_TEXT.size(), 79u);
    run("");
    for (int column = 1; column <= 79; ++column)
        EXPECT_EQ(cellPixels(STATUS_ROW, column),
                  expectedCell(static_cast<unsigned char>(STATUS_TEXT[column - 1]), statusColour(column)))
            << "column " << column;
    // A blank in attribute 0 is expected here, unlike the blanks in attribute 15 within the line.
    EXPECT_EQ(cellPixels(STATUS_ROW, 80), expectedCell(' ', 0)) << "column 80 is never written";
}

TEST_F(ScreenTest, ReadoutsAreRightAlignedAndLeaveNoStrayDigit)
{
    // Up takes blue from 63 round to 0, two Rights move on to red, and six Downs lower it from 63
    // to 57. Blue thus shrinks from two digits to one, and the old 6 must vanish.
    run("Up Right Right Down Down Down Down Down Down");
    // Blue 0, green 23, red 57.
    EXPECT_EQ(cellPixels(STATUS_ROW, 64), expectedCell(' ', 13));
    EXPECT_EQ(cellPixels(STATUS_ROW, 65), expectedCell('0', 13));
    EXPECT_EQ(cellPixels(STATUS_ROW, 78), expectedCell('5', 13));
    EXPECT_EQ(cellPixels(STATUS_ROW, 79), expectedCell('7', 13));
    EXPECT_EQ(cellPixels(STATUS_ROW, 63), expectedCell(' ', 15)) << "the legend around the readouts stays";
    EXPECT_EQ(cellPixels(STATUS_ROW, 66), expectedCell(' ', 15));
}

TEST(FormatLevel, TwoCharactersRightAligned)
{
    struct Case {
        int level;
        const char *text;
    };
    const Case cases[] = {{0, " 0"}, {5, " 5"}, {9, " 9"}, {10, "10"}, {23, "23"}, {63, "63"}};
    for (const Case &c : cases) {
        // Exactly two characters are taken from the result, so no terminating zero is relied on.
        const LevelText text = formatLevel(c.level);
        EXPECT_EQ(std::string(text.data(), 2), c.text) << c.level;
    }
}

TEST_F(ScreenTest, OnlyThePreviewsSwatch13AndReadoutsUseAttribute13)
{
    run("Up");
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            if (pixel(x, y) != 13)
                continue;
            // Swatch 13 starts at 80 + 30 * 13 = 470, and its fill is set in by two pixels.
            const bool swatch = x >= 472 && x <= 498 && y >= 102 && y <= 128;
            const bool blackPreview = x >= 125 && x <= 275 && y >= 225 && y <= 275;
            const bool whitePreview = x >= 365 && x <= 515 && y >= 225 && y <= 275;
            // Cells are 8 pixels wide, so column 64 starts at 63 * 8 = 504 and a two-digit readout
            // ends before 520.
            const bool readout =
                y >= 464 && ((x >= 504 && x < 520) || (x >= 560 && x < 576) || (x >= 616 && x < 632));
            ASSERT_TRUE(swatch || blackPreview || whitePreview || readout) << x << "," << y;
        }
}

TEST_F(ScreenTest, BlackLevelsHideTheReadoutsAndTheBlackPreview)
{
    // From 63 23 63 down to 0 0 0.
    std::string keys;
    // The numbers of Downs must equal the start levels 63, 23 and 63 for each channel to stop at
    // 0.
    for (int i = 0; i < 63; ++i)
        keys += " Down";
    keys += " Right";
    for (int i = 0; i < 23; ++i)
        keys += " Down";
    keys += " Right";
    for (int i = 0; i < 63; ++i)
        keys += " Down";
    run(keys);
    EXPECT_EQ(colourOf(13), (PaletteLevels{0, 0, 0}));
    // Attribute 13 now looks like the black around it, and the white panel shows a black box.
    EXPECT_EQ(colourOf(13), colourOf(pixel(110, 250)));
    // The pixel still holds attribute 13; only its colour has become black. Pixel 350,250 lies in
    // the white panel outside the box, and 110,250 in the black one.
    EXPECT_EQ(pixel(400, 250), 13);
    EXPECT_NE(colourOf(13), colourOf(pixel(350, 250)));
}
