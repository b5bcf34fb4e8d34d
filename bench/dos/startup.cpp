// STARTUP.COM: times the mixer's start-up the way a user waits for it. It loads
// VGAMIX.COM from the folder through DOS (EXEC) again and again, each time from the text
// mode of the prompt with no log in the folder, and stops the clock at the program's
// first poll of the keyboard, which its int 16h hook answers with End. The int 10h hook
// notes when the mode set begins. Then, in this program, one start-up step by step with
// the same code, and the count of the floor: the mode set and, by a plain loop, one write
// for every byte of video memory that the finished screen does not leave black. Then,
// timed from EXEC the same way: FLOOR.COM, a plain program that sets the mode and the
// palette and writes the same finished picture from data made at build time;
// FLOORLIT.COM, which writes only that count of bytes in one run; and VGAMIX.COM again,
// each time after a run that saved three
// colours (their log in the folder, no backup yet), and so again beside a backup of ten
// earlier colours.
//
// The timer is the PIT's channel 2 (the speaker's, its output kept off the speaker),
// read to 1/1193182 s; a stretch longer than its 55 ms round is flagged. The counts go
// to STARTUP.TXT.
#include "colourlog/colour_log.h"
#include "editor/editor.h"
#include "editor/screen.h"
#include "platform/homes/dos/dos.h"
#include "platform/pc.h"

namespace {

constexpr int RUN_COUNT = 40;
constexpr char PROGRAM[] = "VGAMIX.COM";
constexpr char FLOOR_PROGRAM[] = "FLOOR.COM";
constexpr char LIT_FLOOR_PROGRAM[] = "FLOORLIT.COM";

constexpr std::uint16_t PIT_CHANNEL_2 = 0x42;
constexpr std::uint16_t PIT_COMMAND = 0x43;
constexpr std::uint16_t SYSTEM_PORT = 0x61;
constexpr std::uint16_t GRAPHICS_CONTROLLER = 0x3CE;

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

void removeFile(const char *name)
{
    Registers remove;
    remove.ax = 0x4100;
    remove.dx = nearOffset(name);
    remove.es = dataSegment();
    callDos(&remove); // none there is fine
}

void removeLog()
{
    removeFile(LOG_FILE_NAME);
}

// A log of `count` saved colours under `name`.
void writeLog(const char *name, int count)
{
    createTextFile(name);
    writeText(COLOUR_LOG_LAYOUT.firstLine);
    char description[DESCRIPTION_WIDTH];
    for (char &character : description)
        character = ' ';
    for (int i = 0; i < count; ++i) {
        description[0] = static_cast<char>('a' + i % 26);
        ColourState state;
        state.blue = static_cast<std::int16_t>(10 * i % 64);
        state.green = static_cast<std::int16_t>(63 - 10 * i % 64);
        state.red = 21;
        writeColourRecord(description, state);
    }
    closeTextFile();
}

// The folder as a run that saved three colours leaves it: their log, and no backup or
// journal of an earlier start.
void leaveSavedRun()
{
    removeFile(BACKUP_FILE_NAME);
    removeFile(JOURNAL_FILE_NAME);
    writeLog(LOG_FILE_NAME, 3);
}

// The same beside the backup that earlier runs left, ten colours in it: the folder of a
// user's every later run.
void leaveSavedRunBesideBackup()
{
    removeFile(JOURNAL_FILE_NAME);
    writeLog(BACKUP_FILE_NAME, 10);
    writeLog(LOG_FILE_NAME, 3);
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

} // namespace

// What the hooks below share with the C++ side; they reach it through CS, which is
// this program's one segment whatever DS the running program has.
extern "C" {
volatile std::uint8_t hooksArmed = 0;
volatile std::uint8_t polled = 0;
volatile std::uint8_t modeSetSeen = 0;
volatile std::uint16_t pollCount = 0;
volatile std::uint32_t pollTicks = 0;
volatile std::uint16_t modeSetCount = 0;
std::uint16_t oldKeyboardVector[2] = {0, 0}; // offset, segment
std::uint16_t oldVideoVector[2] = {0, 0};
std::uint32_t execStack = 0;
void keyboardHook();
void videoHook();
// EXEC (int 21h 4B00h): the program at `path` with the parameter block; 0 once it has
// ended, else DOS's error code.
VGAMIX_STACK_ARGUMENTS std::uint16_t execProgram(const char *path, const void *parameters);
}

// The hooks are interrupt handlers: 16-bit code, the interrupted program's DS and stack.
asm(R"(
    .pushsection .text.startupHooks, "ax"
    .code16
    // The count of the PIT's channel 2, latched, into a word; AL is lost.
    .macro LATCH_COUNT word
    movb $0x80, %al
    outb %al, $0x43
    inb $0x42, %al
    movb %al, %cs:\word
    inb $0x42, %al
    movb %al, %cs:\word+1
    .endm

    .globl keyboardHook
keyboardHook:
    cmpb $0, %cs:hooksArmed
    je 1f
    cmpb $0x01, %ah
    je 2f
    cmpb $0x11, %ah
    je 2f
    cmpb $0x00, %ah
    je 3f
    cmpb $0x10, %ah
    je 3f
1:  ljmp *%cs:oldKeyboardVector
2:  cmpb $0, %cs:polled
    jne 4f
    pushw %ax
    LATCH_COUNT pollCount
    pushw %ds
    movw $0x40, %ax
    movw %ax, %ds
    movw 0x6C, %ax
    movw %ax, %cs:pollTicks
    movw 0x6E, %ax
    movw %ax, %cs:pollTicks+2
    popw %ds
    movb $1, %cs:polled
    popw %ax
    // A key waits: End (character 0, scan code 4Fh), ZF clear.
4:  movw $0x4F00, %ax
    sti
    orw %ax, %ax
    lret $2
3:  movw $0x4F00, %ax
    iret

    .globl videoHook
videoHook:
    cmpb $0, %cs:hooksArmed
    je 1f
    cmpw $0x0012, %ax
    jne 1f
    cmpb $0, %cs:modeSetSeen
    jne 1f
    pushw %ax
    LATCH_COUNT modeSetCount
    movb $1, %cs:modeSetSeen
    popw %ax
1:  ljmp *%cs:oldVideoVector

    // DOS may change every register but CS and IP on the way back from EXEC.
    .globl execProgram
execProgram:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es
    movl 24(%esp), %edx
    movl 28(%esp), %ebx
    movl %esp, %cs:execStack
    movw $0x4B00, %ax
    int $0x21
    cli
    movw %cs, %cx
    movw %cx, %ss
    movl %cs:execStack, %esp
    sti
    movw %cx, %ds
    movw %cx, %es
    cld
    jc 1f
    xorw %ax, %ax
1:  movzwl %ax, %eax
    popw %es
    popw %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl
    .purgem LATCH_COUNT
    .code16gcc
    .popsection
)");

namespace {

// The parameter block of EXEC: the environment (0: a copy of ours), the command tail
// and the two file control blocks, as far pointers.
struct [[gnu::packed]] ExecParameters {
    std::uint16_t environment;
    std::uint16_t tailOffset;
    std::uint16_t tailSegment;
    std::uint16_t fcb1Offset;
    std::uint16_t fcb1Segment;
    std::uint16_t fcb2Offset;
    std::uint16_t fcb2Segment;
};

const char EMPTY_TAIL[2] = {0, '\r'};
const std::uint8_t EMPTY_FCB[16] = {};

void swapVector(std::uint8_t number, void (*handler)(), std::uint16_t *old)
{
    Registers get;
    get.ax = static_cast<std::uint16_t>(0x3500 | number);
    get.es = dataSegment();
    callDos(&get);
    old[0] = get.bx;
    old[1] = get.es;
    Registers set;
    set.ax = static_cast<std::uint16_t>(0x2500 | number);
    set.dx = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(handler));
    set.es = dataSegment();
    callDos(&set);
}

void restoreVector(std::uint8_t number, const std::uint16_t *old)
{
    asm volatile("pushw %%ds\n\t"
                 "movw %w1, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 :
                 : "a"(static_cast<std::uint16_t>(0x2500 | number)), "r"(old[1]), "d"(old[0])
                 : "memory", "cc");
}

extern "C" char __paragraphs_needed[];

// Gives DOS back the memory past this program, for the program it loads.
void shrinkMemory()
{
    Registers resize;
    resize.ax = 0x4A00;
    resize.bx = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(__paragraphs_needed));
    resize.es = dataSegment();
    callDos(&resize);
    if (resize.carry()) {
        const char *const message[] = {"STARTUP: cannot shrink its memory"};
        failWithMessage(message, 1);
    }
}

struct ExecTimes {
    std::uint32_t toPoll[RUN_COUNT];
    std::uint32_t toModeSet[RUN_COUNT];
};

ExecTimes execTimes;
ExecTimes floorTimes;
ExecTimes litFloorTimes;
ExecTimes savedRunTimes;
ExecTimes besideBackupTimes;

// RUN_COUNT runs of `program` with the command tail `tail` (its length, the text, CR),
// each after `prepare` has set up the folder.
void timeExecs(const char *program, const char *tail, void (*prepare)(), ExecTimes &times)
{
    const ExecParameters parameters = {0,
                                       nearOffset(tail),
                                       dataSegment(),
                                       nearOffset(EMPTY_FCB),
                                       dataSegment(),
                                       nearOffset(EMPTY_FCB),
                                       dataSegment()};
    swapVector(0x16, keyboardHook, oldKeyboardVector);
    swapVector(0x10, videoHook, oldVideoVector);
    for (int i = 0; i < RUN_COUNT; ++i) {
        prepare();
        polled = 0;
        modeSetSeen = 0;
        hooksArmed = 1;
        const std::uint32_t ticks = biosTicks();
        const std::uint16_t count = timerCount();
        const std::uint16_t error = execProgram(program, &parameters);
        hooksArmed = 0;
        if (error != 0 || !polled || !modeSetSeen) {
            restoreVector(0x10, oldVideoVector);
            restoreVector(0x16, oldKeyboardVector);
            const char *const message[] = {"STARTUP: ", program,
                                           error != 0 ? ": cannot run it" : " never set the mode or polled"};
            failWithMessage(message, 3);
        }
        times.toPoll[i] = elapsedBetween(count, ticks, pollCount, pollTicks);
        times.toModeSet[i] = static_cast<std::uint16_t>(count - modeSetCount);
    }
    restoreVector(0x10, oldVideoVector);
    restoreVector(0x16, oldKeyboardVector);
    removeLog();
}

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

// The plain loop: one byte written for each, in a row from the start of video memory.
void plainWrites(unsigned count)
{
    asm volatile("pushw %%es\n\t"
                 "movw $0xA000, %%ax\n\t"
                 "movw %%ax, %%es\n\t"
                 "xorw %%di, %%di\n\t"
                 "movb $0xFF, %%al\n\t"
                 "rep stosb\n\t"
                 "popw %%es"
                 : "+c"(count)
                 :
                 : "eax", "edi", "memory");
}

} // namespace

extern "C" void dosMain()
{
    shrinkMemory();
    startTimer();
    timeExecs(PROGRAM, EMPTY_TAIL, removeLog, execTimes);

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
    timeExecs(LIT_FLOOR_PROGRAM, floorTail, removeLog, litFloorTimes);
    timeExecs(PROGRAM, EMPTY_TAIL, leaveSavedRun, savedRunTimes);
    timeExecs(PROGRAM, EMPTY_TAIL, leaveSavedRunBesideBackup, besideBackupTimes);
    stopTimer();
    removeLog();
    removeFile(BACKUP_FILE_NAME);

    createTextFile("STARTUP.TXT");
    writeLine("runs", RUN_COUNT);
    for (int i = 0; i < RUN_COUNT; ++i)
        writeLine("exec-to-poll", execTimes.toPoll[i]);
    for (int i = 0; i < RUN_COUNT; ++i)
        writeLine("exec-to-mode-set", execTimes.toModeSet[i]);
    for (int i = 0; i < RUN_COUNT; ++i)
        writeLine("floor-exec-to-poll", floorTimes.toPoll[i]);
    for (int i = 0; i < RUN_COUNT; ++i)
        writeLine("lit-floor-exec-to-poll", litFloorTimes.toPoll[i]);
    for (int i = 0; i < RUN_COUNT; ++i)
        writeLine("saved-run-exec-to-poll", savedRunTimes.toPoll[i]);
    for (int i = 0; i < RUN_COUNT; ++i)
        writeLine("beside-backup-exec-to-poll", besideBackupTimes.toPoll[i]);
    writeLine("overflow", overflow ? 1 : 0);
    writeLine("start-dos", startDosTime);
    writeLine("bios-mode-set", biosModeSet);
    for (int i = 0; i < stepCount; ++i)
        writeLine(stepNames[i], steps[i]);
    writeLine("title-text", titleText);
    writeLine("lit-bytes", lit);
    writeLine("floor-mode-set", floorModeSet);
    writeLine("floor-writes", floorWrites);
    closeTextFile();
    terminateProgram();
}
