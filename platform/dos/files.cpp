// The colour log's file through DOS. Every call's carry flag is checked, a short write
// is a full disk, and each commit reaches the disk before the user goes on.
#include "platform/dos/dos.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t BUFFER_SIZE = 512;
constexpr std::uint16_t NO_HANDLE = 0xFFFF;

// Errors as DOS reports them, extended codes included.
constexpr std::uint16_t FILE_NOT_FOUND = 2;
constexpr std::uint16_t PATH_NOT_FOUND = 3;
constexpr std::uint16_t FAIL_ON_CRITICAL_ERROR = 0x53;
constexpr std::uint16_t DISK_FULL = 0x27;

constexpr std::uint8_t DIRECTORY_ATTRIBUTE = 0x10;
constexpr std::uint8_t VOLUME_ATTRIBUTE = 0x08;

struct ErrorText {
    std::uint16_t code;
    const char *text;
};

constexpr ErrorText ERROR_TEXTS[] = {
    {2, "file not found"},        {3, "path not found"},          {4, "too many open files"},
    {5, "access denied"},         {6, "invalid handle"},          {8, "insufficient memory"},
    {0x0F, "invalid drive"},      {0x13, "disk write-protected"}, {0x14, "unknown unit"},
    {0x15, "drive not ready"},    {0x17, "data error"},           {0x19, "seek error"},
    {0x1A, "unknown media type"}, {0x1B, "sector not found"},     {0x1D, "write fault"},
    {0x1E, "read fault"},         {0x1F, "general failure"},      {0x20, "sharing violation"},
    {0x21, "lock violation"},     {0x22, "invalid disk change"},  {DISK_FULL, "disk full"},
    {0x50, "file exists"},
};

struct OpenFile {
    std::uint16_t handle = NO_HANDLE;
    const char *name = "";
    std::size_t buffered = 0;
    std::uint32_t written = 0;   // bytes that reached the file
    std::uint32_t committed = 0; // the size of the file at the last commit
};

OpenFile file;
char buffer[BUFFER_SIZE]; // what was written since the last flush

Registers dosRegisters(std::uint16_t ax)
{
    Registers registers;
    registers.ax = ax;
    registers.es = dataSegment();
    return registers;
}

// The reason behind a failed call: a critical error that the handler failed has its
// cause in the extended error.
std::uint16_t errorOf(const Registers &failed)
{
    if (failed.ax != FAIL_ON_CRITICAL_ERROR)
        return failed.ax;
    Registers extended = dosRegisters(0x5900);
    callDos(&extended);
    return extended.ax;
}

[[noreturn]] void fail(const char *action, const char *name, std::uint16_t error)
{
    const char *reason = nullptr;
    for (const ErrorText &known : ERROR_TEXTS)
        if (known.code == error)
            reason = known.text;
    char number[] = "DOS error 000";
    if (reason == nullptr) {
        number[10] = static_cast<char>('0' + error / 100 % 10);
        number[11] = static_cast<char>('0' + error / 10 % 10);
        number[12] = static_cast<char>('0' + error % 10);
        reason = number;
    }
    const char *const message[] = {"vgamix: cannot ", action, " ", name, ": ", reason};
    failWithMessage(message, sizeof message / sizeof message[0]);
}

[[noreturn]] void failWrite(std::uint16_t error)
{
    // A record that could not be written whole is taken back, so the log holds only
    // whole records: seek to the last commit and truncate there with a write of 0 bytes.
    Registers seek = dosRegisters(0x4200);
    seek.bx = file.handle;
    seek.cx = static_cast<std::uint16_t>(file.committed >> 16);
    seek.dx = static_cast<std::uint16_t>(file.committed & 0xFFFF);
    callDos(&seek);
    if (!seek.carry()) {
        Registers truncate = dosRegisters(0x4000);
        truncate.bx = file.handle;
        callDos(&truncate);
    }
    fail("write", file.name, error);
}

void flushBuffer()
{
    if (file.buffered == 0)
        return;
    Registers write = dosRegisters(0x4000);
    write.bx = file.handle;
    write.cx = static_cast<std::uint16_t>(file.buffered);
    write.dx = nearOffset(buffer);
    callDos(&write);
    if (write.carry())
        failWrite(errorOf(write));
    if (write.ax != file.buffered)
        failWrite(DISK_FULL);
    file.written += file.buffered;
    file.buffered = 0;
}

Registers closeHandle(std::uint16_t handle)
{
    Registers close = dosRegisters(0x3E00);
    close.bx = handle;
    callDos(&close);
    return close;
}

} // namespace

long readFileStart(const char *name, char *buffer, std::size_t capacity)
{
    // Only a file has a start worth reading; a directory of that name is left to fail
    // at create.
    Registers attributes = dosRegisters(0x4300);
    attributes.dx = nearOffset(name);
    callDos(&attributes);
    if (attributes.carry()) {
        const std::uint16_t error = errorOf(attributes);
        return error == FILE_NOT_FOUND || error == PATH_NOT_FOUND ? -1 : static_cast<long>(capacity);
    }
    if ((attributes.cx & (DIRECTORY_ATTRIBUTE | VOLUME_ATTRIBUTE)) != 0)
        return -1;

    Registers open = dosRegisters(0x3D00);
    open.dx = nearOffset(name);
    callDos(&open);
    if (open.carry())
        return static_cast<long>(capacity); // unreadable: assume it holds something
    const std::uint16_t handle = open.ax;
    std::size_t got = 0;
    while (got < capacity) {
        Registers read = dosRegisters(0x3F00);
        read.bx = handle;
        read.cx = static_cast<std::uint16_t>(capacity - got);
        read.dx = nearOffset(buffer + got);
        callDos(&read);
        if (read.carry()) {
            got = capacity;
            break;
        }
        if (read.ax == 0)
            break;
        got += read.ax;
    }
    closeHandle(handle);
    return static_cast<long>(got);
}

void replaceFile(const char *from, const char *to)
{
    // DOS renames only onto a free name: an older backup goes first.
    Registers remove = dosRegisters(0x4100);
    remove.dx = nearOffset(to);
    callDos(&remove);
    if (remove.carry()) {
        const std::uint16_t error = errorOf(remove);
        if (error != FILE_NOT_FOUND)
            fail("create", to, error);
    }
    Registers rename = dosRegisters(0x5600);
    rename.dx = nearOffset(from);
    rename.di = nearOffset(to);
    callDos(&rename);
    if (rename.carry())
        fail("create", to, errorOf(rename));
}

void createTextFile(const char *name)
{
    file.name = name;
    file.buffered = 0;
    file.written = 0;
    file.committed = 0;
    Registers create = dosRegisters(0x3C00);
    create.cx = 0; // a normal file
    create.dx = nearOffset(name);
    callDos(&create);
    if (create.carry())
        fail("create", name, errorOf(create));
    file.handle = create.ax;
}

void writeText(std::string_view text)
{
    for (const char character : text) {
        if (file.buffered == BUFFER_SIZE)
            flushBuffer();
        buffer[file.buffered++] = character;
    }
}

void endLine()
{
    writeText("\r\n");
}

void commitTextFile()
{
    flushBuffer();
    Registers commit = dosRegisters(0x6800);
    commit.bx = file.handle;
    callDos(&commit);
    if (commit.carry())
        failWrite(errorOf(commit));
    // Asking where the file stands costs nothing on DOS, and it is what makes emulators
    // that keep a host-side buffer (DOSBox does, and ignores the commit) write it out.
    Registers where = dosRegisters(0x4201);
    where.bx = file.handle;
    callDos(&where);
    if (where.carry())
        failWrite(errorOf(where));
    file.committed = file.written;
}

void closeTextFile()
{
    if (file.handle == NO_HANDLE)
        return;
    commitTextFile();
    const Registers close = closeHandle(file.handle);
    file.handle = NO_HANDLE;
    if (close.carry())
        fail("write", file.name, errorOf(close));
}
