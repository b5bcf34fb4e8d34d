/*
 * Draws the mixer's picture from boxes at fixed pixel positions and text at fixed character cells.
 * drawEditorScreen and drawStatusLine lay down the whole, after which drawSelectionFrame and
 * showLevels overwrite only their own parts in place. Text takes whichever colour was set last, so
 * the order of setTextColour and the prints matters.
 */
#include "editor/screen.h"

#include <string_view>

namespace {

// Code page 437: the arrows and the small square that separates the legend's pieces.
constexpr std::string_view ARROW_LEFT = "\x1B";
constexpr std::string_view ARROW_RIGHT = "\x1A";
constexpr std::string_view ARROW_UP = "\x18";
constexpr std::string_view ARROW_DOWN = "\x19";

constexpr std::string_view LEGEND_COLOR = " Color \xFE ";
constexpr std::string_view LEGEND_KEYS = " Intensity \xFE HOME Reset \xFE INS Save \xFE END Exit";
// The space after \xFE also ends the hex escape, which would otherwise take in the B as a digit.
constexpr std::string_view LEGEND_BLUE = " \xFE B ";
constexpr std::string_view LEGEND_GREEN = " \xFE G ";
constexpr std::string_view LEGEND_RED = " \xFE R ";

constexpr int SWATCH_COUNT = 16;

void printLevel(int level)
{
    const LevelText text = formatLevel(level);
    printText(std::string_view(text.data(), text.size()));
}

void printReadout(int level)
{
    setTextColour(PREVIEW_ATTRIBUTE);
    printLevel(level);
    setTextColour(LEGEND_ATTRIBUTE);
}

} // namespace

void drawEditorScreen()
{
    // The title keeps the text colour that the mode starts with.
    locateCursor(TITLE_ROW, TITLE_COLUMN);
    printText(TITLE);

    for (int i = 0; i < SWATCH_COUNT; ++i) {
        drawBox(80 + 30 * i, 100, 110 + 30 * i, 130, OUTLINE_ATTRIBUTE, false);
        drawBox(82 + 30 * i, 102, 108 + 30 * i, 128, static_cast<Attribute>(i), true);
    }

    drawBox(100, 200, 300, 300, OUTLINE_ATTRIBUTE, false);
    drawBox(125, 225, 275, 275, PREVIEW_ATTRIBUTE, true);

    drawBox(340, 200, 540, 300, WHITE_PANEL_ATTRIBUTE, true);
    drawBox(365, 225, 515, 275, PREVIEW_ATTRIBUTE, true);

    for (int i = 0; i < CHANNEL_COUNT; ++i)
        drawBox(142 + 150 * i, 377, 188 + 150 * i, 423, CHANNEL_BAR_ATTRIBUTES[i], true);
}

void drawSelectionFrame(Channel channel, Attribute attribute)
{
    const int offset = 150 * static_cast<int>(channel);
    // Two pixels outside the channel's bar on each side, so erasing the frame leaves the bar
    // whole: for Red the offset is 300, and the frame spans x 440 to 490 around a bar at 442 to
    // 488.
    drawBox(140 + offset, 375, 190 + offset, 425, attribute, false);
}

LevelText formatLevel(int level)
{
    const char ones = static_cast<char>('0' + level % 10);
    // The leading blank also wipes the old tens digit when 10 drops to 9.
    if (level < 10)
        return {' ', ones};
    return {static_cast<char>('0' + level / 10), ones};
}

void showLevels(const ColourState &state)
{
    setTextColour(PREVIEW_ATTRIBUTE);
    locateCursor(STATUS_ROW, BLUE_READOUT_COLUMN);
    printLevel(state.blue);
    locateCursor(STATUS_ROW, GREEN_READOUT_COLUMN);
    printLevel(state.green);
    locateCursor(STATUS_ROW, RED_READOUT_COLUMN);
    printLevel(state.red);
}

void drawStatusLine(const ColourState &state)
{
    // The pieces must add up to the columns showLevels uses: 2 + 9 + 2 + 45 + 5 characters put the
    // blue level at column 64.
    locateCursor(STATUS_ROW, 1);
    printText(ARROW_LEFT);
    printText(ARROW_RIGHT);
    printText(LEGEND_COLOR);
    printText(ARROW_UP);
    printText(ARROW_DOWN);
    printText(LEGEND_KEYS);
    printText(LEGEND_BLUE);
    printReadout(state.blue);
    printText(LEGEND_GREEN);
    printReadout(state.green);
    printText(LEGEND_RED);
    printReadout(state.red);
}
