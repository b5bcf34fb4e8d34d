// The file primitives over the browser's storage for the page: each file is one
// stored record of bytes under its name. The page keeps an open file whole, and a sync
// stores all of it in one transaction, so the stored record is always the file as it
// was at a commit.
#include "platform/homes/web/page.h"
#include "platform/homes/web/web.h"
#include "platform/platform.h"

namespace {

// The page's own reasons, as it reports them.
constexpr FileError STORAGE_FULL = 1;
constexpr FileError STORAGE_UNAVAILABLE = 2;

int handleOf(FileHandle handle)
{
    return static_cast<int>(handle);
}

} // namespace

FileError fileClaim(const char *name)
{
    // The screen is drawn before the log is opened: it shows while the storage opens.
    showScreen();
    return pageClaim(name) == 0 ? FILE_OK : FILE_IN_USE;
}

FileError fileOpen(const char *name, bool, FileHandle &handle)
{
    const int opened = pageOpen(name);
    if (opened == 0)
        return FILE_MISSING;
    if (opened < 0)
        return -opened;
    handle = opened;
    return FILE_OK;
}

FileError fileCreate(const char *name, FileHandle &handle)
{
    const int created = pageCreate(name);
    if (created <= 0)
        return created == 0 ? STORAGE_UNAVAILABLE : -created;
    handle = created;
    return FILE_OK;
}

FileError fileRead(FileHandle handle, std::uint32_t offset, char *bytes, std::size_t count, std::size_t &got)
{
    got = static_cast<std::size_t>(pageRead(handleOf(handle), offset, bytes, count));
    return FILE_OK;
}

FileError fileWrite(FileHandle handle, const char *bytes, std::size_t count, std::size_t &written)
{
    pageWrite(handleOf(handle), bytes, count);
    written = count;
    return FILE_OK;
}

FileError fileSync(FileHandle handle)
{
    return pageSync(handleOf(handle));
}

FileError fileSize(FileHandle handle, std::uint32_t &size)
{
    size = pageSize(handleOf(handle));
    return FILE_OK;
}

FileError fileConfirm(FileHandle &, const char *name, std::uint32_t &size)
{
    // Another page of this site may have removed it meanwhile.
    const int stored = pageStoredLength(name);
    if (stored == -1)
        return FILE_REMOVED;
    if (stored < 0)
        return STORAGE_UNAVAILABLE;
    size = static_cast<std::uint32_t>(stored);
    return FILE_OK;
}

FileError fileTruncate(FileHandle handle, std::uint32_t size)
{
    pageTruncate(handleOf(handle), size);
    return FILE_OK;
}

FileError fileClose(FileHandle handle)
{
    pageClose(handleOf(handle));
    return FILE_OK;
}

FileError fileRemove(const char *name)
{
    return pageRemove(name);
}

const char *fileErrorText(FileError error)
{
    switch (error) {
    case STORAGE_FULL:
    case FILE_NO_SPACE:
        return "the browser's storage for this page is full";
    case STORAGE_UNAVAILABLE:
        return "the browser's storage is not available to this page";
    case FILE_IN_USE:
        return "in use by another vgamix";
    case FILE_REMOVED:
        return "it was removed";
    default:
        return "the browser's storage failed";
    }
}
