// The text cursor of the mode-12h screen: the cell where the next character goes, the
// colour it takes and the window of rows that scrolls, with the rule for text that runs
// past the last column. Every home that draws text itself keeps one of these.
//
// Freestanding and header-only: the DOS build compiles it too.
#pragma once

#include "platform/pc.h"

#include <cstddef>

struct TextCursor {
    int row = 1;
    int column = 1; // TEXT_COLUMNS + 1 once a row is full, until the next character
    int colour = TEXT_MODE_COLOUR;
    int windowTop = 1;
    int windowBottom = TEXT_ROWS;
};

namespace textcursor_detail {

constexpr int clamped(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

} // namespace textcursor_detail

// After a mode set: the whole screen is the window, the cursor at its top left, the
// text in the colour the mode starts with.
constexpr TextCursor textCursorOfMode(int mode)
{
    TextCursor cursor;
    cursor.colour = mode == GRAPHICS_MODE ? GRAPHICS_TEXT_COLOUR : TEXT_MODE_COLOUR;
    return cursor;
}

// A cell off the screen is taken as the nearest one on it.
inline void locateTextCursor(TextCursor &cursor, int row, int column)
{
    cursor.row = textcursor_detail::clamped(row, 1, TEXT_ROWS);
    cursor.column = textcursor_detail::clamped(column, 1, TEXT_COLUMNS);
}

inline void setTextCursorColour(TextCursor &cursor, int attribute)
{
    cursor.colour = attribute & 15;
}

// The window's rows are clamped to the screen, bottom not above top; the cursor goes to
// the window's first cell.
inline void setTextCursorWindow(TextCursor &cursor, int top, int bottom)
{
    cursor.windowTop = textcursor_detail::clamped(top, 1, TEXT_ROWS);
    cursor.windowBottom = textcursor_detail::clamped(bottom, cursor.windowTop, TEXT_ROWS);
    cursor.row = cursor.windowTop;
    cursor.column = 1;
}

// A cleared screen: the cursor at the start of the window's first row.
inline void homeTextCursor(TextCursor &cursor)
{
    cursor.row = cursor.windowTop;
    cursor.column = 1;
}

// The next characters of a text that go on one row, from the cell given.
struct TextRun {
    bool scroll = false; // the window scrolls up one row before the run is drawn
    int row = 1;
    int column = 1;
    std::size_t count = 0;
};

// Takes as many of the `remaining` characters as fit on the cursor's row and moves the
// cursor past them. Text that ran past the last column goes on at the start of the
// next row, scrolling the window instead when the cursor is on or below its bottom row.
inline TextRun nextTextRun(TextCursor &cursor, std::size_t remaining)
{
    bool scroll = false;
    if (cursor.column > TEXT_COLUMNS) {
        cursor.column = 1;
        if (cursor.row >= cursor.windowBottom)
            scroll = true;
        else
            ++cursor.row;
    }
    const auto room = static_cast<std::size_t>(TEXT_COLUMNS - cursor.column + 1);
    const std::size_t count = remaining < room ? remaining : room;
    const TextRun run = {scroll, cursor.row, cursor.column, count};
    cursor.column += static_cast<int>(count);
    return run;
}
