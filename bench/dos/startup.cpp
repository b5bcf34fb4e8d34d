// STARTUP.COM: times the mixer's start-up the way a user waits for it. It loads
// VGAMIX.COM from the folder through DOS (EXEC) again and again, each time from the text
// mode of the prompt with no log in the folder, and stops the clock at the program's
// first poll of the keyboard, which its int 16h hook answers with End. The int 10h hook
// notes when the mode set begins. Then, in this program, one start-up step by step with
// the same code and the same start-up picture, and the count of the floor: the mode set
// and, by a plain loop, one write for every byte of video memory that the finished
// screen does not leave black. Then,
// timed from EXEC the same way: FLOOR.COM, a plain program that sets the mode and the
// palette and writes the same finished picture from data made at build time;
// FLOORBYT.COM, the same picture a byte at a time;
// FLOORLIT.COM, which writes only that count of bytes in one run; and VGAMIX.COM again,
// each time after a run that saved three
// colours (their log in the folder, no backup yet), and so again beside a backup of ten
// earlier colours. Then the move's floor: the same files moved by plain DOS calls.
//
// The timer is the PIT's channel 2 (the speaker's, its output kept off the speaker),
// read to 1/1193182 s; a stretch longer than its 55 ms round is flagged. The counts go
// to STARTUP.TXT.
#include "bench/dos/exec_harness.h"
#include "bench/dos/floor_program.h"
#include "colourlog/colour_log.h"
#include "editor/editor.h"
#include "editor/screen.h"
#include "platform/homes/dos/dos.h"
#include "platform/pc.h"

namespace {

constexpr int RUN_COUNT = 40;
constexpr char PROGRAM[] = "VGAMIX.COM";
constexpr char FLOOR_PROGRAM[] = "FLOOR.COM";
constexpr char BYTE_FLOOR_PROGRAM[] = "FLOORBYT.COM";
constexpr char LIT_FLOOR_PROGRAM[] = "FLOORLIT.COM";

constexpr std::uint16_t GRAPHICS_CONTROLLER = 0x3CE;

inline std::uint8_t inByte(std::uint16_t port)
{
    std::uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

bool overflow = false;

// The time from one reading of the counter to another, flagged when the BIOS ticks
// show a whole round of the counter in between.
std::uint32_t elapsedBetween(std::uint16_t count, std::uint32_t ticks, std::uint16_t laterCount,
                             std::uint32_t laterTicks)
{
    if (laterTicks - ticks > 1)
        overflow = true;
    return static_cast<std::uint16_t>(count - laterCount);
}

struct Stopwatch {
    std::uint16_t count = timerCount();
    std::uint32_t ticks = biosTicks();

    std::uint32_t lap()
    {
        const std::uint16_t now = timerCount();
        const std::uint32_t nowTicks = biosTicks();
        const std::uint32_t elapsed = elapsedBetween(count, ticks, now, nowTicks);
        count = timerCount();
        ticks = biosTicks();
        return elapsed;
    }
};

void removeLog()
{
    removeFile(LOG_FILE_NAME);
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

void modeSet(std::uint16_t mode)
{
    Registers registers;
    registers.ax = mode;
    registers.es = dataSegment();
    callVideoBios(&registers);
}

struct ExecTimes {
    std::uint32_t toPoll[RUN_COUNT];
};

ExecTimes execTimes;
ExecTimes floorTimes;
ExecTimes byteFloorTimes;
ExecTimes litFloorTimes;
ExecTimes savedRunTimes;
ExecTimes besideBackupTimes;
// Only the empty start's way to its mode set is printed: kept alone, as the 16-bit
// counter's difference it is, since this program shares its 64 KiB with the mixer.
std::uint16_t execToModeSet[RUN_COUNT];

// DOSBox runs the emulated processor in slices of 1 ms (cycles=fixed 3000: 3000
// instructions), and charges a DOS read or write about 4 cycles a byte, but no further
// than the end of the slice it began in. A user's start begins anywhere in a slice, and
// a run repeated from the same point begins each time at the same place in it: the runs
// are started at places spread evenly over one slice, by a wait of one instruction a
// cycle before the clock starts.
constexpr std::uint32_t SLICE_CYCLES = 3000;

void waitCycles(std::uint32_t count)
{
    if (count != 0)
        asm volatile("1: loop 1b" : "+c"(count));
}

// RUN_COUNT runs of `program` with the command tail `tail` (its length, the text, CR),
// each after `prepare` has set up the folder, each begun at another place in a slice;
// also to the mode set, into `toModeSet` when given.
void timeExecs(const char *program, const char *tail, void (*prepare)(), ExecTimes &times,
               std::uint16_t *toModeSet = nullptr)
{
    Exec exec;
    swapVector(0x16, keyboardHook, oldKeyboardVector);
    swapVector(0x10, videoHook, oldVideoVector);
    for (int i = 0; i < RUN_COUNT; ++i) {
        prepare();
        prepareExec(exec, program, tail);
        polled = 0;
        modeSetSeen = 0;
        hooksArmed = 1;
        waitCycles(static_cast<std::uint32_t>(i) * SLICE_CYCLES / RUN_COUNT);
        const std::uint32_t ticks = biosTicks();
        const std::uint16_t count = timerCount();
        callDosExec(&exec.registers);
        const std::uint16_t error = execError(exec.registers);
        hooksArmed = 0;
        if (error != 0 || !polled || !modeSetSeen) {
            restoreVector(0x10, oldVideoVector);
            restoreVector(0x16, oldKeyboardVector);
            const char *const message[] = {"STARTUP: ", program,
                                           error != 0 ? ": cannot run it" : " never set the mode or polled"};
            failWithMessage(message, 3);
        }
        times.toPoll[i] = elapsedBetween(count, ticks, pollCount, pollTicks);
        if (toModeSet != nullptr)
            toModeSet[i] = static_cast<std::uint16_t>(count - modeSetCount);
    }
    restoreVector(0x10, oldVideoVector);
    restoreVector(0x16, oldKeyboardVector);
    removeLog();
}

// The move's floor: what any start after a saving run does with the files, by plain DOS
// calls with nothing checked, journaled, committed or confirmed: the log read whole in one
// read, its bytes written to a new backup in one write (beside a backup: after its end,
// without the log's first line), the log removed. Timed from the first call to the last,
// at the same places in a slice as the starts.
std::uint16_t plainCall(std::uint16_t ax, std::uint16_t bx, std::uint16_t cx, const void *dx)
{
    Registers call;
    call.ax = ax;
    call.bx = bx;
    call.cx = cx;
    call.dx = nearOffset(dx);
    call.es = dataSegment();
    callDos(&call);
    return call.ax;
}

char moveBytes[512];

void timePlainMoves(void (*prepare)(), bool besideBackup, std::uint32_t (&times)[RUN_COUNT])
{
    const std::uint16_t skipped = besideBackup ? static_cast<std::uint16_t>(FIRST_LINE.size()) : 0;
    for (int i = 0; i < RUN_COUNT; ++i) {
        prepare();
        waitCycles(static_cast<std::uint32_t>(i) * SLICE_CYCLES / RUN_COUNT);
        Stopwatch watch;
        const std::uint16_t log = plainCall(0x3D00, 0, 0, LOG_FILE_NAME);
        const std::uint16_t got = plainCall(0x3F00, log, sizeof moveBytes, moveBytes);
        plainCall(0x3E00, log, 0, nullptr);
        const std::uint16_t backup = plainCall(besideBackup ? 0x3D01 : 0x3C00, 0, 0, BACKUP_FILE_NAME);
        if (besideBackup)
            plainCall(0x4202, backup, 0, nullptr);
        plainCall(0x4000, backup, static_cast<std::uint16_t>(got - skipped), moveBytes + skipped);
        plainCall(0x3E00, backup, 0, nullptr);
        plainCall(0x4100, 0, 0, LOG_FILE_NAME);
        times[i] = watch.lap();
    }
}

std::uint32_t plainMoveTimes[RUN_COUNT];
std::uint32_t plainMoveBesideBackupTimes[RUN_COUNT];

std::uint8_t graphicsRegister(std::uint8_t index)
{
    outByte(GRAPHICS_CONTROLLER, index);
    return inByte(GRAPHICS_CONTROLLER + 1);
}

void setGraphicsRegister(std::uint8_t index, std::uint8_t value)
{
    outWord(GRAPHICS_CONTROLLER, static_cast<std::uint16_t>(value << 8 | index));
}

// How many bytes of video memory hold a pixel that is not black: read mode 1 compares
// every pixel of a byte with colour 0 in all planes at once. The registers are put back
// as the display code left them.
unsigned litBytes()
{
    constexpr std::uint8_t COLOUR_COMPARE = 2;
    constexpr std::uint8_t MODE = 5;
    constexpr std::uint8_t COLOUR_DONT_CARE = 7;
    const std::uint8_t compare = graphicsRegister(COLOUR_COMPARE);
    const std::uint8_t mode = graphicsRegister(MODE);
    const std::uint8_t dontCare = graphicsRegister(COLOUR_DONT_CARE);
    setGraphicsRegister(COLOUR_COMPARE, 0);
    setGraphicsRegister(COLOUR_DONT_CARE, 0x0F);
    setGraphicsRegister(MODE, 0x08);
    unsigned count = 0;
    for (unsigned offset = 0; offset < SCREEN_WIDTH / 8 * SCREEN_HEIGHT; ++offset)
        if (peekByte(0xA000, static_cast<std::uint16_t>(offset)) != 0xFF)
            ++count;
    setGraphicsRegister(COLOUR_COMPARE, compare);
    setGraphicsRegister(COLOUR_DONT_CARE, dontCare);
    setGraphicsRegister(MODE, mode);
    return count;
}

} // namespace

extern "C" void dosMain()
{
    shrinkMemory("STARTUP");
    startTimer();
    timeExecs(PROGRAM, EMPTY_TAIL, removeLog, execTimes, execToModeSet);

    // One start-up step by step in this program: the mixer's own, from the text mode.
    // After the clear of the text screen, the mode set is timed once more as the BIOS
    // call alone, from the text mode again.
    Stopwatch watch;
    startDos();
    const std::uint32_t startDosTime = watch.lap();
    setScreenMode(TEXT_MODE);
    constexpr int MOST_STEPS = 8;
    const char *stepNames[MOST_STEPS];
    std::uint32_t steps[MOST_STEPS];
    int stepCount = 0;
    std::uint32_t biosModeSet = 0;
    ColourState state;
    watch = Stopwatch();
    startUp(state, [&](const char *name) {
        if (stepCount < MOST_STEPS) {
            stepNames[stepCount] = name;
            steps[stepCount++] = watch.lap();
        }
        if (stepCount == 1) {
            modeSet(0x0012);
            biosModeSet = watch.lap();
            setScreenMode(TEXT_MODE);
            watch = Stopwatch();
        }
    });
    // The drawing held back goes up, as the mixer's does at its first poll.
    showPicture();
    const std::uint32_t pictureShown = watch.lap();
    const bool startupPicture = videoStartupPictureShown;
    closeColourLog();
    const unsigned lit = litBytes();
    // The picture's text alone: its one title line.
    locateCursor(TITLE_ROW, TITLE_COLUMN);
    watch = Stopwatch();
    printText(TITLE);
    const std::uint32_t titleText = watch.lap();

    // The floor: the mode set, then each byte that must change written once.
    setScreenMode(TEXT_MODE);
    watch = Stopwatch();
    modeSet(0x0012);
    const std::uint32_t floorModeSet = watch.lap();
    plainWrites(lit);
    const std::uint32_t floorWrites = watch.lap();
    setScreenMode(TEXT_MODE);
    removeLog();

    // The floor program and the start after a saving run, from EXEC the same way.
    char floorTail[8] = {};
    const NumberText litText = formatNumber(static_cast<long>(lit));
    std::size_t length = 0;
    for (std::size_t i = 1; i + 1 < litText.length && length + 2 < sizeof floorTail; ++i)
        floorTail[1 + length++] = litText.characters[i];
    floorTail[0] = static_cast<char>(length);
    floorTail[1 + length] = '\r';
    timeExecs(FLOOR_PROGRAM, EMPTY_TAIL, removeLog, floorTimes);
    timeExecs(BYTE_FLOOR_PROGRAM, EMPTY_TAIL, removeLog, byteFloorTimes);
    timeExecs(LIT_FLOOR_PROGRAM, floorTail, removeLog, litFloorTimes);
    timeExecs(PROGRAM, EMPTY_TAIL, leaveSavedRun, savedRunTimes);
    timeExecs(PROGRAM, EMPTY_TAIL, leaveSavedRunBesideBackup, besideBackupTimes);
    timePlainMoves(leaveSavedRun, false, plainMoveTimes);
    timePlainMoves(leaveSavedRunBesideBackup, true, plainMoveBesideBackupTimes);
    stopTimer();
    removeLog();
    removeFile(BACKUP_FILE_NAME);

    createTextFile("STARTUP.TXT");
    writeLine("runs", RUN_COUNT);
    for (int i = 0; i < RUN_COUNT; ++i)
        writeLine("exec-to-poll", execTimes.toPoll[i]);
    for (int i = 0; i < RUN_COUNT; ++i)
        writeLine("exec-to-mode-set", execToModeSet[i]);
    for (int i = 0; i < RUN_COUNT; ++i)
        writeLine("floor-exec-to-poll", floorTimes.toPoll[i]);
    for (int i = 0; i < RUN_COUNT; ++i)
        writeLine("byte-floor-exec-to-poll", byteFloorTimes.toPoll[i]);
    for (int i = 0; i < RUN_COUNT; ++i)
        writeLine("lit-floor-exec-to-poll", litFloorTimes.toPoll[i]);
    for (int i = 0; i < RUN_COUNT; ++i)
        writeLine("saved-run-exec-to-poll", savedRunTimes.toPoll[i]);
    for (int i = 0; i < RUN_COUNT; ++i)
        writeLine("beside-backup-exec-to-poll", besideBackupTimes.toPoll[i]);
    for (int i = 0; i < RUN_COUNT; ++i)
        writeLine("plain-move", plainMoveTimes[i]);
    for (int i = 0; i < RUN_COUNT; ++i)
        writeLine("plain-move-beside-backup", plainMoveBesideBackupTimes[i]);
    writeLine("overflow", overflow ? 1 : 0);
    writeLine("start-dos", startDosTime);
    writeLine("bios-mode-set", biosModeSet);
    for (int i = 0; i < stepCount; ++i)
        writeLine(stepNames[i], steps[i]);
    writeLine("picture-shown", pictureShown);
    writeLine("startup-picture", startupPicture ? 1 : 0);
    writeLine("title-text", titleText);
    writeLine("lit-bytes", lit);
    writeLine("floor-mode-set", floorModeSet);
    writeLine("floor-writes", floorWrites);
    closeTextFile();
    terminateProgram();
}
