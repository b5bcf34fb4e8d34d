// The text cursor that the in-memory surface and DOS share: where a text's characters
// go, row by row, and when the window scrolls.
#include "platform/shared/textcursor/text_cursor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The runs of a text of `length` characters, as "row:column+count", a scroll before a
// run marked "^".
std::string runsOf(TextCursor &cursor, std::size_t length)
{
    std::string runs;
    while (length != 0) {
        // Each call places at most one row's worth of characters and moves the cursor on, so the
        // loop carries the position from run to run.
        const TextRun run = nextTextRun(cursor, length);
        // A run of 0 would never use up the length; the marker ends the loop and makes the
        // comparison fail instead of hanging.
        if (run.count == 0)
            return runs + " (no progress)";
        runs += std::string(runs.empty() ? "" : " ") + (run.scroll ? "^" : "") + std::to_string(run.row) +
                ":" + std::to_string(run.column) + "+" + std::to_string(run.count);
        length -= run.count;
    }
    return runs;
}

} // namespace

TEST(TextCursor, RunsWrapAtTheLastColumnAndScrollOnlyTheWindow)
{
    struct Case {
        const char *what;
        int top, bottom, row, column;
        std::size_t length;
        const char *runs;
        int endRow, endColumn;
    };
    // From column 75 a row has room for 6 characters, so 10 split into 6 and 4, ending at column
    // 5. End column 81 means the row is full and the wrap still pending. In the last case row 30
    // lies below the window, yet the cursor stays on it while the window scrolls.
    const Case cases[] = {
        {"fits on the row", 1, 30, 5, 10, 20, "5:10+20", 5, 30},
        {"ends in the last column and waits there", 1, 30, 5, 61, 20, "5:61+20", 5, 81},
        {"goes on in the next row", 1, 30, 5, 75, 10, "5:75+6 6:1+4", 6, 5},
        {"fills several rows in one call", 1, 30, 5, 1, 200, "5:1+80 6:1+80 7:1+40", 7, 41},
        {"scrolls at the window's bottom row", 29, 30, 30, 78, 5, "30:78+3 ^30:1+2", 30, 3},
        {"a one-row window scrolls for every row", 30, 30, 30, 1, 170, "30:1+80 ^30:1+80 ^30:1+10", 30, 11},
        {"above the window it moves down", 29, 30, 10, 80, 3, "10:80+1 11:1+2", 11, 3},
        {"below the window it scrolls the window", 1, 10, 30, 80, 2, "30:80+1 ^30:1+1", 30, 2},
    };
    for (const Case &c : cases) {
        TextCursor cursor = textCursorOfMode(GRAPHICS_MODE);
        // The window comes first because setting it moves the cursor to its first cell.
        setTextCursorWindow(cursor, c.top, c.bottom);
        locateTextCursor(cursor, c.row, c.column);
        // This call advances the cursor, so the end position can be checked only after it.
        EXPECT_EQ(runsOf(cursor, c.length), c.runs) << c.what;
        EXPECT_EQ(cursor.row, c.endRow) << c.what;
        EXPECT_EQ(cursor.column, c.endColumn) << c.what;
    }
}

TEST(TextCursor, CellsAndWindowsOffTheScreenAreClamped)
{
    TextCursor cursor = textCursorOfMode(GRAPHICS_MODE);
    locateTextCursor(cursor, 0, 99);
    EXPECT_EQ(cursor.row, 1);
    EXPECT_EQ(cursor.column, 80);
    locateTextCursor(cursor, 31, -4);
    EXPECT_EQ(cursor.row, 30);
    EXPECT_EQ(cursor.column, 1);

    struct Window {
        int top, bottom, clampedTop, clampedBottom;
    };
    // Both edges are limited to 1 to 30, and a bottom above the top is raised to it: 31 and 5
    // become 30 and 30.
    for (const Window &w : {Window{0, 40, 1, 30}, Window{31, 5, 30, 30}, Window{10, 5, 10, 10}}) {
        // Starts away from each expected first cell, so that the move made by setting the window
        // shows.
        locateTextCursor(cursor, 20, 20);
        setTextCursorWindow(cursor, w.top, w.bottom);
        EXPECT_EQ(cursor.windowTop, w.clampedTop) << w.top << "-" << w.bottom;
        EXPECT_EQ(cursor.windowBottom, w.clampedBottom) << w.top << "-" << w.bottom;
        EXPECT_EQ(cursor.row, w.clampedTop) << "the cursor goes to the window's first cell";
        EXPECT_EQ(cursor.column, 1);
    }
}
