// DRAWBNCH.COM: draws the mixer's start-up screen many times with the same code as
// VGAMIX.COM and writes the BIOS ticks it took to DRAWBNCH.TXT.
#include "editor/editor.h"
#include "editor/screen.h"
#include "platform/dos/dos.h"

namespace {

constexpr int DRAW_COUNT = 100;

void writeNumber(std::uint32_t number)
{
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    char text[10];
    for (int i = 0; i < count; ++i)
        text[i] = digits[count - 1 - i];
    writeText(std::string_view(text, static_cast<std::size_t>(count)));
}

// The start-up screen as runEditor draws it, after the mode set.
void drawStartupScreen(ColourState &state)
{
    clearScreen();
    restoreDefaultPalette();
    drawEditorScreen();
    resetColour(state);
    setTextWindow(STATUS_ROW, STATUS_ROW);
    drawStatusLine(state);
    setTextWindow(1, 30);
}

} // namespace

extern "C" void dosMain()
{
    startDos();
    ColourState state;
    clearScreen();
    setScreenMode(12);
    // Start on a tick's edge, so the count is not short by most of a tick.
    const std::uint32_t previous = biosTicks();
    while (biosTicks() == previous) {
    }
    const std::uint32_t start = biosTicks();
    for (int i = 0; i < DRAW_COUNT; ++i)
        drawStartupScreen(state);
    const std::uint32_t ticks = biosTicks() - start;
    setScreenMode(0);

    createTextFile("DRAWBNCH.TXT");
    writeNumber(DRAW_COUNT);
    writeText(" draws ");
    writeNumber(ticks);
    writeText(" ticks");
    endLine();
    closeTextFile();
    terminateProgram();
}
