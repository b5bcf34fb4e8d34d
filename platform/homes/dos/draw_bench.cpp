// DRAWBNCH.COM: times the mixer's start-up as VGAMIX.COM runs it, from the text mode of
// the DOS prompt through the mode set to the moment the key loop would first poll, with
// the same code and a folder without a log each time. The timer is the PIT's channel 2
// (the speaker's, its output kept off the speaker), read to 1/1193182 s, so that each
// start-up is timed alone and nothing between two of them counts. Then one start-up is
// timed step by step. Writes the counts to DRAWBNCH.TXT.
#include "colourlog/colour_log.h"
#include "editor/editor.h"
#include "editor/screen.h"
#include "platform/homes/dos/dos.h"
#include "platform/pc.h"

namespace {

constexpr int DRAW_COUNT = 100;

constexpr std::uint16_t PIT_CHANNEL_2 = 0x42;
constexpr std::uint16_t PIT_COMMAND = 0x43;
constexpr std::uint16_t SYSTEM_PORT = 0x61;

inline std::uint8_t inByte(std::uint16_t port)
{
    std::uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

void startTimer()
{
    // Gate on, speaker off; mode 2 counting down from 65536 without end.
    outByte(SYSTEM_PORT, static_cast<std::uint8_t>((inByte(SYSTEM_PORT) & 0xFC) | 0x01));
    outByte(PIT_COMMAND, 0xB4);
    outByte(PIT_CHANNEL_2, 0);
    outByte(PIT_CHANNEL_2, 0);
}

void stopTimer()
{
    outByte(SYSTEM_PORT, static_cast<std::uint8_t>(inByte(SYSTEM_PORT) & 0xFC));
}

std::uint16_t timerCount()
{
    outByte(PIT_COMMAND, 0x80); // latch channel 2
    const std::uint8_t low = inByte(PIT_CHANNEL_2);
    const std::uint8_t high = inByte(PIT_CHANNEL_2);
    return static_cast<std::uint16_t>(high << 8 | low);
}

// Times one stretch of work; a stretch longer than the counter's 55 ms round shows as
// more than one BIOS tick and is flagged, since the count alone would be short.
struct Stopwatch {
    std::uint16_t count = timerCount();
    std::uint32_t ticks = biosTicks();

    std::uint32_t lap(bool &overflow)
    {
        const std::uint16_t now = timerCount();
        const std::uint32_t nowTicks = biosTicks();
        const auto elapsed = static_cast<std::uint16_t>(count - now);
        if (nowTicks - ticks > 1)
            overflow = true;
        count = timerCount();
        ticks = biosTicks();
        return elapsed;
    }
};

void removeLog()
{
    Registers remove;
    remove.ax = 0x4100;
    remove.dx = nearOffset(LOG_FILE_NAME);
    remove.es = dataSegment();
    callDos(&remove); // none there is fine
}

void writeNumber(std::uint32_t number)
{
    // The log's number format, without its sign place and trailing space.
    const NumberText text = formatNumber(static_cast<long>(number));
    writeText(std::string_view(text.characters + 1, text.length - 2));
}

void writeLine(const char *name, std::uint32_t value)
{
    writeText(name);
    writeText(" ");
    writeNumber(value);
    endLine();
}

void modeSetOnly()
{
    Registers registers;
    registers.ax = 0x0012;
    registers.es = dataSegment();
    callVideoBios(&registers);
}

} // namespace

extern "C" void dosMain()
{
    startDos();
    startTimer();
    bool overflow = false;
    std::uint32_t total = 0;
    std::uint32_t slowest = 0;
    std::uint32_t fastest = 0xFFFFFFFF;
    for (int i = 0; i < DRAW_COUNT; ++i) {
        // As at the prompt: the text mode, no log in the folder.
        removeLog();
        if (i != 0)
            setScreenMode(TEXT_MODE);
        ColourState state;
        Stopwatch watch;
        startEditor(state);
        const std::uint32_t elapsed = watch.lap(overflow);
        closeColourLog();
        total += elapsed;
        slowest = elapsed > slowest ? elapsed : slowest;
        fastest = elapsed < fastest ? elapsed : fastest;
    }

    // One start-up step by step, in the order that startEditor takes. The mode set is
    // timed once as the BIOS call alone and once as the whole service with its palette.
    removeLog();
    setScreenMode(TEXT_MODE);
    std::uint32_t steps[9];
    Stopwatch watch;
    clearScreen();
    steps[0] = watch.lap(overflow);
    modeSetOnly();
    steps[1] = watch.lap(overflow);
    setScreenMode(TEXT_MODE);
    watch.lap(overflow);
    setScreenMode(GRAPHICS_MODE);
    steps[2] = watch.lap(overflow);
    restoreDefaultPalette();
    steps[3] = watch.lap(overflow);
    drawEditorScreen();
    steps[4] = watch.lap(overflow);
    ColourState state;
    resetColour(state);
    steps[5] = watch.lap(overflow);
    setTextWindow(STATUS_ROW, STATUS_ROW);
    drawStatusLine(state);
    steps[6] = watch.lap(overflow);
    openColourLog();
    steps[7] = watch.lap(overflow);
    closeColourLog();
    // The picture's text alone: its one title line.
    locateCursor(TITLE_ROW, TITLE_COLUMN);
    watch.lap(overflow);
    printText("COLOR ATTRIBUTE CALCULATOR");
    steps[8] = watch.lap(overflow);
    stopTimer();
    setScreenMode(TEXT_MODE);
    removeLog();

    createTextFile("DRAWBNCH.TXT");
    writeLine("runs", DRAW_COUNT);
    writeLine("total", total);
    writeLine("fastest", fastest);
    writeLine("slowest", slowest);
    writeLine("overflow", overflow ? 1 : 0);
    const char *const names[] = {"text-clear",  "bios-mode-set", "mode-set-with-palette",
                                 "palette",     "picture",       "reset-colour",
                                 "status-line", "log-open",      "title-text"};
    for (int i = 0; i < 9; ++i)
        writeLine(names[i], steps[i]);
    closeTextFile();
    terminateProgram();
}
