// PROF.COM: where VGAMIX.COM's start-up spends its time, for a person looking for it.
// It runs VGAMIX.COM through DOS's EXEC as STARTUP.COM does, in three folders (empty,
// after a run that saved three colours, the same beside a backup of ten), and hooks
// int 21h: every DOS call from EXEC to the first key poll is noted with its registers
// and the PIT's count on the way in and on the way out, so the time inside DOS and the
// time of the program's own code between two calls can be told apart. Then the same
// starts again with the timer's IRQ 0 at 8 kHz noting where the program was (CS:IP):
// which routines the own code's time goes to. Everything goes to PROF.TXT;
// bench/dos/profile.sh turns it into tables.
#include "colourlog/colour_log.h"
#include "platform/homes/dos/dos.h"
#include "platform/pc.h"

namespace {

constexpr int TRACED_RUNS = 8;
constexpr std::size_t SAMPLE_SLOTS = 2048; // the program's first 32 KiB, 16 bytes a slot
constexpr int SAMPLED_RUNS = 40;
constexpr int MOST_CALLS = 160;
constexpr std::uint16_t SAMPLE_DIVISOR = 149; // 1193182 / 149: about 8 kHz
constexpr char PROGRAM[] = "VGAMIX.COM";

inline std::uint8_t inByte(std::uint16_t port)
{
    std::uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

void startTimer()
{
    outByte(0x61, static_cast<std::uint8_t>((inByte(0x61) & 0xFC) | 0x01));
    outByte(0x43, 0xB4);
    outByte(0x42, 0);
    outByte(0x42, 0);
}

void stopTimer()
{
    outByte(0x61, static_cast<std::uint8_t>(inByte(0x61) & 0xFC));
}

std::uint16_t timerCount()
{
    outByte(0x43, 0x80);
    const std::uint8_t low = inByte(0x42);
    const std::uint8_t high = inByte(0x42);
    return static_cast<std::uint16_t>(high << 8 | low);
}

void removeFile(const char *name)
{
    Registers remove;
    remove.ax = 0x4100;
    remove.dx = nearOffset(name);
    remove.es = dataSegment();
    callDos(&remove);
}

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

void leaveEmpty()
{
    removeFile(LOG_FILE_NAME);
    removeFile(BACKUP_FILE_NAME);
    removeFile(JOURNAL_FILE_NAME);
}

void leaveSavedRun()
{
    removeFile(BACKUP_FILE_NAME);
    removeFile(JOURNAL_FILE_NAME);
    writeLog(LOG_FILE_NAME, 3);
}

void leaveSavedRunBesideBackup()
{
    removeFile(JOURNAL_FILE_NAME);
    writeLog(BACKUP_FILE_NAME, 10);
    writeLog(LOG_FILE_NAME, 3);
}

} // namespace

// Shared with the hooks, which reach it through CS.
extern "C" {
volatile std::uint8_t hooksArmed = 0;
volatile std::uint8_t sampling = 0;
volatile std::uint8_t polled = 0;
std::uint16_t pollCount = 0;
std::uint16_t oldKeyboardVector[2] = {0, 0};
std::uint16_t oldDosVector[2] = {0, 0};
std::uint16_t oldTimerVector[2] = {0, 0};
std::uint16_t ownSegment = 0;
std::uint32_t execStack = 0;
// ax, bx, cx, dx, count in, count out: one call.
std::uint16_t calls[6 * MOST_CALLS];
std::uint16_t callCount = 0;
std::uint16_t samples[SAMPLE_SLOTS]; // by IP / 16
std::uint16_t samplesElsewhere = 0;
void keyboardHook();
void dosHook();
void timerHook();
VGAMIX_STACK_ARGUMENTS std::uint16_t execProgram(const char *path, const void *parameters);
}

asm(R"(
    .pushsection .text.profileHooks, "ax"
    .code16
    .macro LATCH_COUNT word
    movb $0x80, %al
    outb %al, $0x43
    inb $0x42, %al
    movb %al, %cs:\word
    inb $0x42, %al
    movb %al, %cs:\word+1
    .endm
    // The same into the word at \offset in the call slot that SI points at.
    .macro LATCH_SLOT offset
    movb $0x80, %al
    outb %al, $0x43
    inb $0x42, %al
    movb %al, %cs:calls+\offset(%si)
    inb $0x42, %al
    movb %al, %cs:calls+\offset+1(%si)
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
    movb $1, %cs:polled
    popw %ax
4:  movw $0x4F00, %ax
    sti
    orw %ax, %ax
    lret $2
3:  movw $0x4F00, %ax
    iret

    .globl dosHook
dosHook:
    cmpb $0, %cs:hooksArmed
    je 1f
    cmpb $0, %cs:polled
    jne 1f
    cmpw $160, %cs:callCount
    jb 2f
1:  ljmp *%cs:oldDosVector
2:  pushw %si
    pushw %ax
    movw %cs:callCount, %si
    imulw $12, %si, %si
    movw %ax, %cs:calls(%si)
    movw %bx, %cs:calls+2(%si)
    movw %cx, %cs:calls+4(%si)
    movw %dx, %cs:calls+6(%si)
    LATCH_SLOT 8
    popw %ax
    pushfw
    lcall *%cs:oldDosVector
    pushfw
    pushw %ax
    movw %cs:callCount, %si
    imulw $12, %si, %si
    LATCH_SLOT 10
    incw %cs:callCount
    popw %ax
    popfw
    popw %si
    lret $2

    .globl timerHook
timerHook:
    pushw %bp
    movw %sp, %bp
    pushw %ax
    pushw %bx
    movw 4(%bp), %ax
    cmpw %cs:ownSegment, %ax
    je 5f
    cmpw $0xA000, %ax
    jae 5f
    movw 2(%bp), %bx
    cmpw $0x8000, %bx
    jae 5f
    shrw $4, %bx
    shlw $1, %bx
    incw %cs:samples(%bx)
    jmp 6f
5:  incw %cs:samplesElsewhere
6:  movb $0x20, %al
    outb %al, $0x20
    popw %bx
    popw %ax
    popw %bp
    iret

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
    .purgem LATCH_SLOT
    .code16gcc
    .popsection
)");

namespace {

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

void setTimerRate(std::uint16_t divisor)
{
    asm volatile("cli");
    outByte(0x43, 0x34);
    outByte(0x40, static_cast<std::uint8_t>(divisor & 0xFF));
    outByte(0x40, static_cast<std::uint8_t>(divisor >> 8));
    asm volatile("sti");
}

extern "C" char __paragraphs_needed[];

void shrinkMemory()
{
    Registers resize;
    resize.ax = 0x4A00;
    resize.bx = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(__paragraphs_needed));
    resize.es = dataSegment();
    callDos(&resize);
}

// One run of the program from EXEC to its first poll; the count at EXEC.
std::uint16_t runOnce(void (*prepare)())
{
    static const ExecParameters parameters = {0, 0, 0, 0, 0, 0, 0};
    ExecParameters filled = parameters;
    filled.tailOffset = nearOffset(EMPTY_TAIL);
    filled.fcb1Offset = filled.fcb2Offset = nearOffset(EMPTY_FCB);
    filled.tailSegment = filled.fcb1Segment = filled.fcb2Segment = dataSegment();
    prepare();
    polled = 0;
    callCount = 0;
    hooksArmed = 1;
    const std::uint16_t count = timerCount();
    const std::uint16_t error = execProgram(PROGRAM, &filled);
    hooksArmed = 0;
    if (error != 0 || !polled) {
        restoreVector(0x21, oldDosVector);
        restoreVector(0x16, oldKeyboardVector);
        const char *const message[] = {"PROF: ", PROGRAM, " did not run to its first poll"};
        failWithMessage(message, 3);
    }
    return count;
}

struct Scenario {
    const char *name;
    void (*prepare)();
};

constexpr Scenario SCENARIOS[] = {
    {"empty", leaveEmpty}, {"saved", leaveSavedRun}, {"backup", leaveSavedRunBesideBackup}};

// PROF.TXT, written by its own handle: the log engine's one file is the folder's log,
// made between the runs.
struct Output {
    std::uint16_t handle;
    char buffer[512];
    std::size_t held;
};
Output output;

void flushOutput()
{
    FileRegisters write;
    write.ax = 0x4000;
    write.bx = output.handle;
    write.cx = static_cast<std::uint16_t>(output.held);
    write.dx = nearOffset(output.buffer);
    callDosFile(&write);
    output.held = 0;
}

void put(std::string_view text)
{
    for (const char character : text) {
        if (output.held == sizeof output.buffer)
            flushOutput();
        output.buffer[output.held++] = character;
    }
}

void putNumber(std::uint32_t number)
{
    const NumberText text = formatNumber(static_cast<long>(number));
    put(std::string_view(text.characters, text.length - 1));
}

} // namespace

extern "C" void dosMain()
{
    shrinkMemory();
    ownSegment = dataSegment();
    leaveEmpty();
    FileRegisters create;
    create.ax = 0x3C00;
    create.dx = nearOffset("PROF.TXT");
    callDosFile(&create);
    output.handle = create.ax;
    startTimer();
    swapVector(0x16, keyboardHook, oldKeyboardVector);
    for (const Scenario &scenario : SCENARIOS) {
        swapVector(0x21, dosHook, oldDosVector);
        for (int run = 0; run < TRACED_RUNS; ++run) {
            const std::uint16_t exec = runOnce(scenario.prepare);
            put("run ");
            put(scenario.name);
            putNumber(static_cast<std::uint32_t>(run));
            putNumber(exec);
            putNumber(pollCount);
            put("\r\n");
            for (std::uint16_t i = 0; i < callCount; ++i) {
                put("call ");
                put(scenario.name);
                putNumber(static_cast<std::uint32_t>(run));
                for (int k = 0; k < 6; ++k)
                    putNumber(calls[6 * i + k]);
                put("\r\n");
            }
        }
        restoreVector(0x21, oldDosVector);
        for (std::uint16_t &sample : samples)
            sample = 0;
        samplesElsewhere = 0;
        for (int run = 0; run < SAMPLED_RUNS; ++run) {
            scenario.prepare();
            swapVector(0x08, timerHook, oldTimerVector);
            setTimerRate(SAMPLE_DIVISOR);
            runOnce([] {});
            setTimerRate(0);
            restoreVector(0x08, oldTimerVector);
        }
        for (std::size_t i = 0; i < SAMPLE_SLOTS; ++i)
            if (samples[i] != 0) {
                put("sample ");
                put(scenario.name);
                putNumber(static_cast<std::uint32_t>(i * 16));
                putNumber(samples[i]);
                put("\r\n");
            }
        put("elsewhere ");
        put(scenario.name);
        putNumber(samplesElsewhere);
        put("\r\n");
    }
    restoreVector(0x16, oldKeyboardVector);
    stopTimer();
    leaveEmpty();
    flushOutput();
    FileRegisters close;
    close.ax = 0x3E00;
    close.bx = output.handle;
    callDosFile(&close);
    terminateProgram();
}
