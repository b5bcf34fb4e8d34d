// The file primitives through DOS. Every call's carry flag is checked, and each sync
// reaches the disk before the user goes on. Error codes are DOS's own.
#include "platform/homes/dos/dos.h"
#include "platform/platform.h"

namespace {

// Errors as DOS reports them, extended codes included.
constexpr std::uint16_t FILE_NOT_FOUND = 2;
constexpr std::uint16_t PATH_NOT_FOUND = 3;
constexpr std::uint16_t ACCESS_DENIED = 5;
constexpr std::uint16_t WRITE_PROTECTED = 0x13;
constexpr std::uint16_t FAIL_ON_CRITICAL_ERROR = 0x53;

// No file: a call with it fails harmlessly.
constexpr FileHandle NO_HANDLE = 0xFFFF;

constexpr std::uint8_t DIRECTORY_ATTRIBUTE = 0x10;
constexpr std::uint8_t VOLUME_ATTRIBUTE = 0x08;

// Each code as one byte (an octal escape), then its text ending in NUL; code 0 ends
// the list.
constexpr char ERROR_TEXTS[] = "\2file not found\0"
                               "\3path not found\0"
                               "\4too many open files\0"
                               "\5access denied\0"
                               "\6invalid handle\0"
                               "\10insufficient memory\0"
                               "\17invalid drive\0"
                               "\23disk write-protected\0"
                               "\24unknown unit\0"
                               "\25drive not ready\0"
                               "\27data error\0"
                               "\31seek error\0"
                               "\32unknown media type\0"
                               "\33sector not found\0"
                               "\35write fault\0"
                               "\36read fault\0"
                               "\37general failure\0"
                               "\40sharing violation\0"
                               "\41lock violation\0"
                               "\42invalid disk change\0"
                               "\47disk full\0"
                               "\120file exists\0";

// One DOS file call, straight from registers: AX, BX, CX and DX in and out (the answer
// in AX, DX:AX for a seek); true when it failed, its code in AX. The file functions
// change no other register. A start makes dozens of these: each is a few
// instructions, not a thunk through memory.
[[gnu::always_inline]] inline bool dos(std::uint32_t &ax, std::uint32_t bx, std::uint32_t &cx,
                                       std::uint32_t &dx)
{
    bool failed;
    asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "memory");
    return failed;
}

// The reason behind a failed call: a critical error that the handler failed has its
// cause in the extended error.
[[gnu::noinline]] FileError errorOf(std::uint32_t ax)
{
    const auto code = static_cast<std::uint16_t>(ax);
    if (code != FAIL_ON_CRITICAL_ERROR)
        return code;
    Registers extended;
    extended.ax = 0x5900;
    extended.es = dataSegment();
    callDos(&extended);
    return extended.ax;
}

// A call with BX, CX and DX as given: FILE_OK or the reason; AX's answer in `ax`.
[[gnu::always_inline]] inline FileError call(std::uint32_t &ax, std::uint32_t bx, std::uint32_t cx = 0,
                                             std::uint32_t dx = 0)
{
    return dos(ax, bx, cx, dx) ? errorOf(ax) : FILE_OK;
}

std::uint16_t handleOf(FileHandle handle)
{
    return static_cast<std::uint16_t>(handle);
}

// The last bytes of the last write to a file, and where they end once a sync has asked:
// a confirm compares the file opened anew with them instead of reading them back first.
// More than a record.
constexpr std::size_t TAIL_SIZE = 192;
constexpr std::uint32_t NOWHERE = 0xFFFFFFFF;
struct Tail {
    FileHandle handle; // 0 for none: DOS's own input, never a file of ours
    std::uint32_t end;
    std::size_t length;
};
Tail tail;
[[gnu::section(".noinit")]] char tailBytes[TAIL_SIZE];

// Moves the file position: from the start (0), from where it is (1) or from the end
// (2); `position` is where it ends up. After a move, the next write may not end the file.
FileError seek(FileHandle handle, std::uint8_t from, std::uint32_t distance, std::uint32_t &position)
{
    if (from != 1 && tail.handle == handle)
        tail.handle = 0;
    std::uint32_t ax = 0x4200U | from;
    std::uint32_t cx = distance >> 16;
    std::uint32_t dx = distance & 0xFFFF;
    if (dos(ax, handleOf(handle), cx, dx))
        return errorOf(ax);
    position = (dx & 0xFFFF) << 16 | (ax & 0xFFFF);
    return FILE_OK;
}

// DOS counts a file's length in 32 bits: no file is longer.
constexpr FileError SEEK_ERROR = 0x19;

FileError seekTo(FileHandle handle, FileOffset position)
{
    if (position > 0xFFFFFFFF)
        return SEEK_ERROR;
    std::uint32_t reached = 0;
    return seek(handle, 0, static_cast<std::uint32_t>(position), reached);
}

// Reads at the file position (the engine's reads are short).
FileError readHere(FileHandle handle, char *bytes, std::size_t count, std::size_t &got)
{
    std::uint32_t ax = 0x3F00;
    const FileError error = call(ax, handleOf(handle), static_cast<std::uint16_t>(count), nearOffset(bytes));
    got = error == FILE_OK ? static_cast<std::uint16_t>(ax) : 0;
    return error;
}

// DOS writes out its buffers, the directory's among them.
void flushBuffers()
{
    std::uint32_t ax = 0x0D00;
    call(ax, 0);
}

void removeFile(const char *name)
{
    std::uint32_t ax = 0x4100;
    call(ax, 0, 0, nearOffset(name));
}

// DOSBox answers "file not found" for every change that its host refuses, a drive
// mounted from a folder that cannot be written among them, where DOS itself names the
// cause. Whether a new file of any name can be made beside it tells the two apart.
FileError reasonOfRefusal(FileError error)
{
    if (error != FILE_NOT_FOUND)
        return error;
    char probe[16] = ".\\"; // DOS appends the name it makes up, at most 13 bytes
    std::uint32_t ax = 0x5A00;
    const FileError probed = call(ax, 0, 0, nearOffset(probe));
    if (probed == FILE_OK) {
        fileClose(static_cast<std::uint16_t>(ax));
        removeFile(probe);
        return error;
    }
    return probed == FILE_NOT_FOUND || probed == PATH_NOT_FOUND ? WRITE_PROTECTED : probed;
}

} // namespace

FileError fileClaim(const char *)
{
    return FILE_OK;
}

FileError fileConfirm(FileHandle &handle, const char *name, FileOffset &size)
{
    // DOSBox reports every write as done whole and drops unseen what its host disk
    // refuses: the size of the file opened anew is what really reached the disk. Opened
    // by name, it is the same file if it holds the same last bytes as this program wrote
    // there: DOS keeps no number for a file, and its time counts in two seconds. The file
    // is closed first, since DOSBox hands a name that is open the same file again.
    [[gnu::section(".noinit")]] static char theirs[TAIL_SIZE + 1];
    const bool held = tail.handle == handle;
    const std::uint32_t heldEnd = tail.end;
    // Where the sync found the last write ending; else the end through this handle.
    std::uint32_t written = heldEnd;
    FileError error = held && heldEnd != NOWHERE ? FILE_OK : seek(handle, 2, 0, written);
    const std::size_t count = written < TAIL_SIZE ? written : TAIL_SIZE;
    // The bytes last written, when they end the file; else read through this handle.
    std::size_t got = count;
    if (error == FILE_OK && count != 0 && !(held && heldEnd == written && tail.length >= count)) {
        error = fileRead(handle, written - count, tailBytes, count, got);
        tail.length = got;
    }
    const char *const mine = tailBytes + tail.length - got;
    const FileError closed = fileClose(handle);
    std::uint32_t ax = 0x3D02; // read and write
    if (const FileError opened = call(ax, 0, 0, nearOffset(name)); opened != FILE_OK) {
        handle = NO_HANDLE;
        return opened == FILE_NOT_FOUND ? FILE_REMOVED : opened;
    }
    handle = static_cast<std::uint16_t>(ax);
    if (error == FILE_OK)
        error = closed;
    // One byte more than was written tells whether the file ends there, goes on or
    // stops short, and leaves the next write at the end when it ends there. A file just
    // opened stands at its start: a short one is read from there without a seek.
    std::size_t gotTheirs = 0;
    if (error == FILE_OK && count != 0) {
        error = written == count ? readHere(handle, theirs, count + 1, gotTheirs)
                                 : fileRead(handle, written - count, theirs, count + 1, gotTheirs);
    }
    if (error == FILE_OK && gotTheirs >= count && count != 0) {
        if (got != count || __builtin_memcmp(mine, theirs, count) != 0)
            return FILE_REMOVED;
        if (gotTheirs == count) {
            size = written;
            return FILE_OK;
        }
    }
    // Shorter, it may be this file that the disk cut short: the engine tells that apart.
    std::uint32_t end = 0;
    if (error == FILE_OK)
        error = seek(handle, 2, 0, end);
    size = end;
    return error;
}

FileError fileOpen(const char *name, bool writing, FileHandle &handle)
{
    // Only a file holds saved text; a directory of that name is left to fail at create.
    std::uint32_t ax = 0x4300;
    std::uint32_t cx = 0;
    std::uint32_t dx = nearOffset(name);
    FileError error = dos(ax, 0, cx, dx) ? errorOf(ax) : FILE_OK;
    if (error == FILE_OK && (cx & (DIRECTORY_ATTRIBUTE | VOLUME_ATTRIBUTE)) != 0)
        error = writing ? ACCESS_DENIED : FILE_NOT_FOUND;
    if (error == FILE_OK) {
        ax = writing ? 0x3D02 : 0x3D00;
        error = call(ax, 0, 0, nearOffset(name));
        handle = static_cast<std::uint16_t>(ax);
    }
    return error == FILE_NOT_FOUND || error == PATH_NOT_FOUND ? FILE_MISSING : error;
}

FileError fileRead(FileHandle handle, FileOffset offset, char *bytes, std::size_t count, std::size_t &got)
{
    const FileError error = seekTo(handle, offset);
    if (error == FILE_OK)
        return readHere(handle, bytes, count, got);
    got = 0;
    return error;
}

FileError fileSize(FileHandle handle, FileOffset &size)
{
    // The end is found by going there.
    std::uint32_t end = 0;
    const FileError error = seek(handle, 2, 0, end);
    size = end;
    return error;
}

FileError fileCreate(const char *name, FileHandle &handle)
{
    std::uint32_t ax = 0x3C00;
    const FileError error = call(ax, 0, 0, nearOffset(name)); // CX 0: a normal file
    if (error == FILE_OK)
        handle = static_cast<std::uint16_t>(ax);
    return reasonOfRefusal(error);
}

FileError fileWrite(FileHandle handle, const char *bytes, std::size_t count, std::size_t &written)
{
    std::uint32_t ax = 0x4000;
    const FileError error = call(ax, handleOf(handle), static_cast<std::uint16_t>(count), nearOffset(bytes));
    written = error == FILE_OK ? static_cast<std::uint16_t>(ax) : 0;
    // The last of the bytes taken, which end nowhere known until a sync.
    const std::size_t kept = written < TAIL_SIZE ? written : TAIL_SIZE;
    __builtin_memcpy(tailBytes, bytes + written - kept, kept);
    tail = Tail{error == FILE_OK ? handle : 0, NOWHERE, kept};
    return error;
}

FileError fileSync(FileHandle handle)
{
    std::uint32_t ax = 0x6800;
    if (const FileError error = call(ax, handleOf(handle)); error != FILE_OK)
        return error;
    // Asking where the file stands costs nothing on DOS, and it is what makes emulators
    // that keep a host-side buffer (DOSBox does, and ignores the commit) write it out.
    std::uint32_t where = 0;
    const FileError error = seek(handle, 1, 0, where);
    if (tail.handle == handle)
        tail.end = error == FILE_OK ? where : NOWHERE;
    return error;
}

FileError fileTruncate(FileHandle handle, FileOffset size)
{
    // A write of 0 bytes cuts the file at the write position (and would lengthen it with
    // whatever the disk holds past the end, which the engine never asks for).
    if (const FileError error = seekTo(handle, size); error != FILE_OK)
        return error;
    std::uint32_t ax = 0x4000;
    return call(ax, handleOf(handle));
}

FileError fileClose(FileHandle handle)
{
    if (tail.handle == handle)
        tail.handle = 0;
    std::uint32_t ax = 0x3E00;
    return call(ax, handleOf(handle));
}

FileError fileRemove(const char *name)
{
    // Only a start removes, after it wrote the backup beside: the disk takes changes.
    std::uint32_t ax = 0x4100;
    const FileError error = call(ax, 0, 0, nearOffset(name));
    flushBuffers();
    return error == FILE_NOT_FOUND ? FILE_OK : error;
}

const char *fileErrorText(FileError error)
{
    if (error == FILE_NO_SPACE)
        error = 0x27;
    for (const char *known = ERROR_TEXTS; *known != 0; known += __builtin_strlen(known) + 1)
        if (static_cast<std::uint8_t>(*known) == error)
            return known + 1;
    // Unknown codes by number, in a buffer that outlives the call: the message using
    // it is the program's last.
    static char number[] = "DOS error 000";
    number[10] = static_cast<char>('0' + error / 100 % 10);
    number[11] = static_cast<char>('0' + error / 10 % 10);
    number[12] = static_cast<char>('0' + error % 10);
    return number;
}
