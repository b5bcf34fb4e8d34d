// The file primitives over the browser's storage for the page. A file is a list of
// chunks appended one after another: each sync appends what was written since the
// last one, in one transaction, so a save costs the record and not the whole log, and
// the stored file is always the file as it was at a commit.
#include "platform/homes/web/page.h"
#include "platform/homes/web/web.h"
#include "platform/platform.h"

#include <cstring>

namespace {

// What was written since the last chunk. A record is far shorter; a longer write is
// stored in chunks of this size as it comes.
constexpr std::size_t PENDING_CAPACITY = 4096;

struct WebFile {
    int id = 0; // the page's number for the file, 0 when none is open
    char pending[PENDING_CAPACITY];
    std::size_t pendingLength = 0;
};

WebFile file;

FileError appendPending()
{
    if (file.pendingLength == 0)
        return FILE_OK;
    const FileError error = pageAppend(file.id, file.pending, file.pendingLength);
    if (error == FILE_OK)
        file.pendingLength = 0;
    return error;
}

bool isOpen(FileHandle handle)
{
    return file.id != 0 && handle == file.id;
}

// The reason the page gave for its last failure, for the message.
char reason[160];

} // namespace

FileError fileClaim(const char *name)
{
    // The screen is drawn before the log is opened: it shows while the storage opens.
    showScreen();
    const int claimed = pageClaim(name);
    return claimed == PAGE_IN_USE ? FILE_IN_USE : claimed;
}

FileError fileCreate(const char *name, FileHandle &handle)
{
    const int id = pageCreate(name);
    if (id < 0)
        return -id;
    file.id = id;
    file.pendingLength = 0;
    handle = id;
    return FILE_OK;
}

FileError fileWrite(FileHandle handle, const char *bytes, std::size_t count, std::size_t &written)
{
    written = 0;
    if (!isOpen(handle))
        return PAGE_NO_SUCH_FILE;
    if (file.pendingLength == PENDING_CAPACITY) {
        const FileError error = appendPending();
        if (error != FILE_OK)
            return error;
    }
    const std::size_t room = PENDING_CAPACITY - file.pendingLength;
    written = count < room ? count : room;
    std::memcpy(file.pending + file.pendingLength, bytes, written);
    file.pendingLength += written;
    return FILE_OK;
}

FileError fileSync(FileHandle handle)
{
    if (!isOpen(handle))
        return PAGE_NO_SUCH_FILE;
    return appendPending();
}

FileError fileConfirm(FileHandle &handle, const char *name, std::uint32_t size)
{
    if (!isOpen(handle))
        return PAGE_NO_SUCH_FILE;
    // Another page of this site may have moved it away meanwhile.
    const int stored = pageStoredLength(name, file.id);
    if (stored == PAGE_NOT_THERE)
        return FILE_REMOVED;
    if (stored < 0)
        return -stored;
    return static_cast<std::uint32_t>(stored) == size ? FILE_OK : FILE_NO_SPACE;
}

FileError fileTruncate(FileHandle handle, std::uint32_t size)
{
    if (!isOpen(handle))
        return PAGE_NO_SUCH_FILE;
    file.pendingLength = 0;
    return pageTruncate(file.id, size);
}

FileError fileClose(FileHandle handle)
{
    if (!isOpen(handle))
        return PAGE_NO_SUCH_FILE;
    file.id = 0;
    return FILE_OK;
}

FileError fileRename(const char *from, const char *to)
{
    return pageMove(from, to);
}

FileStart fileReadStart(const char *name, char *buffer, std::size_t capacity)
{
    FileStart start;
    const int got = pageLoadStart(name, buffer, capacity);
    if (got == PAGE_NOT_THERE)
        return start;
    if (got < 0) {
        start.kind = FileStart::Kind::Unreadable;
        return start;
    }
    start.kind = FileStart::Kind::Read;
    start.length = static_cast<std::size_t>(got);
    return start;
}

const char *fileErrorText(FileError error)
{
    switch (error) {
    case PAGE_STORAGE_FULL:
    case FILE_NO_SPACE:
        return "the browser's storage for this page is full";
    case PAGE_NOT_FOUND:
        return "it is not there";
    case FILE_IN_USE:
        return "in use by another vgamix";
    case FILE_REMOVED:
        return "it was removed";
    case PAGE_STORAGE_FAILED:
        // The browser's own words: blocked site data, a private window's refusal.
        pageFailureReason(reason, sizeof reason);
        return reason;
    default:
        return "the browser's storage failed";
    }
}
