// The outline of a home: one stub for each service of platform/platform.h that a home
// defines itself. The display services other than setScreenMode come from the surface
// block, readLine from line entry and the text file from the log-file engine, all
// linked in CMakeLists.txt. As it stands the program draws into a surface nobody
// sees, takes End as its first key and writes nothing.
#include "editor/editor.h"
#include "platform/pc.h"
#include "platform/platform.h"
#include "platform/shared/surface/surface_display.h"

#include <cstdio>
#include <cstdlib>

namespace {

Mode12Surface surface;

} // namespace

// ---- Display: open the home's screen for mode 12 and close it for 0. pollKey shows
// the surface when a Presenter (platform/shared/presenter) says it is due, putting the
// parts it plans on the home's screen, and tells it pictureLost whenever the host may
// have lost what was shown.
void setScreenMode(int mode)
{
    setSurfaceMode(mode);
}

// ---- Keyboard: the home's keys as PC scan codes (modifiedScanCode in platform/pc.h),
// text as CP437 (platform/shared/cp437), queued in a KeyQueue (platform/shared/keyqueue)
// while it hasRoomForEvent; the host keeps the rest.
KeyText pollKey()
{
    return extendedKeyText(SCAN_END);
}

bool lineEntryInterrupted()
{
    return false;
}

// ---- Termination.
[[noreturn]] void terminateProgram()
{
    std::exit(0);
}

[[noreturn]] void hostServiceFailed(const char *message)
{
    std::fprintf(stderr, "%s\n", message);
    std::exit(1);
}

// ---- File primitives, under the log-file engine. These keep nothing but the count of
// bytes written, which the engine checks after each commit.
namespace {
std::uint32_t written = 0;
} // namespace

FileError fileClaim(const char *)
{
    return FILE_OK;
}

FileError fileOpen(const char *, bool, FileHandle &)
{
    return FILE_MISSING;
}

FileError fileCreate(const char *, FileHandle &handle)
{
    handle = 0;
    written = 0;
    return FILE_OK;
}

FileError fileRead(FileHandle, std::uint32_t, char *, std::size_t, std::size_t &got)
{
    got = 0;
    return FILE_OK;
}

FileError fileWrite(FileHandle, const char *, std::size_t count, std::size_t &taken)
{
    taken = count;
    written += static_cast<std::uint32_t>(count);
    return FILE_OK;
}

FileError fileSync(FileHandle)
{
    return FILE_OK;
}

FileError fileSize(FileHandle, std::uint32_t &size)
{
    size = written;
    return FILE_OK;
}

FileError fileConfirm(FileHandle &, const char *, std::uint32_t &size)
{
    size = written;
    return FILE_OK;
}

FileError fileTruncate(FileHandle, std::uint32_t size)
{
    written = size;
    return FILE_OK;
}

FileError fileClose(FileHandle)
{
    return FILE_OK;
}

FileError fileRemove(const char *)
{
    return FILE_OK;
}

const char *fileErrorText(FileError)
{
    return "unknown error";
}

int main()
{
    attachSurfaceHome({&surface, nullptr});
    runEditor();
}
