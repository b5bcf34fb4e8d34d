// DRAWBNCH.COM: runs the mixer's start-up many times with the same code as VGAMIX.COM
// and writes the BIOS ticks it took to DRAWBNCH.TXT.
#include "colourlog/colour_log.h"
#include "editor/editor.h"
#include "platform/homes/dos/dos.h"

namespace {

constexpr int DRAW_COUNT = 100;

void writeNumber(std::uint32_t number)
{
    // The log's number format, without its sign place and trailing space.
    const NumberText text = formatNumber(static_cast<long>(number));
    writeText(std::string_view(text.characters + 1, text.length - 2));
}

} // namespace

extern "C" void dosMain()
{
    startDos();
    // Start on a tick's edge, so the count is not short by most of a tick.
    const std::uint32_t previous = biosTicks();
    while (biosTicks() == previous) {
    }
    const std::uint32_t start = biosTicks();
    for (int i = 0; i < DRAW_COUNT; ++i) {
        ColourState state;
        startEditor(state);
        closeColourLog();
    }
    const std::uint32_t ticks = biosTicks() - start;
    setScreenMode(TEXT_MODE);

    createTextFile("DRAWBNCH.TXT");
    writeNumber(DRAW_COUNT);
    writeText(" draws ");
    writeNumber(ticks);
    writeText(" ticks");
    endLine();
    closeTextFile();
    terminateProgram();
}
