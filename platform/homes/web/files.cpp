// The file primitives over the browser's storage for the page. A file is a list of
// chunks appended one after another: each sync appends what was written since the
// last one, in one transaction, so a save costs the record and not the whole log (and
// a start what it adds to the backup, not the backup), and the stored file is always
// the file as it was at a commit.
#include "platform/homes/web/page.h"
#include "platform/homes/web/web.h"
#include "platform/platform.h"

#include <cstring>

namespace {

// What was written since the last chunk. A record is far shorter; a longer write is
// stored in chunks of this size as it comes.
constexpr std::size_t PENDING_CAPACITY = 4096;

// A file open for writing; a start has two at once (the backup and its journal).
struct WebFile {
    int id = 0; // the page's number for the file, 0 for a free place
    char pending[PENDING_CAPACITY];
    std::size_t pendingLength = 0;
};

WebFile files[2];

// The file's place, taken when it is first written; nullptr when none is free.
WebFile *placeOf(FileHandle handle, bool take)
{
    for (WebFile &file : files)
        if (file.id == handle)
            return &file;
    if (!take)
        return nullptr;
    for (WebFile &file : files)
        if (file.id == 0) {
            file.id = static_cast<int>(handle);
            file.pendingLength = 0;
            return &file;
        }
    return nullptr;
}

FileError appendPending(WebFile *file)
{
    if (file == nullptr || file->pendingLength == 0)
        return FILE_OK;
    const FileError error = pageAppend(file->id, file->pending, file->pendingLength);
    if (error == FILE_OK)
        file->pendingLength = 0;
    return error;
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

FileError fileOpen(const char *name, bool, FileHandle &handle)
{
    const int id = pageOpen(name);
    if (id == PAGE_NOT_THERE)
        return FILE_MISSING;
    if (id < 0)
        return -id;
    handle = id;
    return FILE_OK;
}

FileError fileCreate(const char *name, FileHandle &handle)
{
    const int id = pageCreate(name);
    if (id < 0)
        return -id;
    handle = id;
    return placeOf(handle, true) == nullptr ? PAGE_NO_SUCH_FILE : FILE_OK;
}

FileError fileRead(FileHandle handle, FileOffset offset, char *bytes, std::size_t count, std::size_t &got)
{
    got = 0;
    if (const FileError error = appendPending(placeOf(handle, false)); error != FILE_OK)
        return error;
    // The page's storage counts in 32 bits: nothing is stored past that.
    if (offset > 0xFFFFFFFF)
        return FILE_OK;
    const int read = pageRead(static_cast<int>(handle), static_cast<std::uint32_t>(offset), bytes, count);
    if (read < 0)
        return -read;
    got = static_cast<std::size_t>(read);
    return FILE_OK;
}

FileError fileWrite(FileHandle handle, const char *bytes, std::size_t count, std::size_t &written)
{
    written = 0;
    WebFile *file = placeOf(handle, true);
    if (file == nullptr)
        return PAGE_NO_SUCH_FILE;
    if (file->pendingLength == PENDING_CAPACITY) {
        const FileError error = appendPending(file);
        if (error != FILE_OK)
            return error;
    }
    const std::size_t room = PENDING_CAPACITY - file->pendingLength;
    written = count < room ? count : room;
    std::memcpy(file->pending + file->pendingLength, bytes, written);
    file->pendingLength += written;
    return FILE_OK;
}

FileError fileSync(FileHandle handle)
{
    return appendPending(placeOf(handle, false));
}

FileError fileSize(FileHandle handle, FileOffset &size)
{
    const int stored = pageLength(static_cast<int>(handle));
    if (stored < 0)
        return -stored;
    const WebFile *file = placeOf(handle, false);
    size = static_cast<FileOffset>(stored) + (file != nullptr ? file->pendingLength : 0);
    return FILE_OK;
}

FileError fileConfirm(FileHandle &handle, const char *name, FileOffset &size)
{
    // Another page of this site may have removed it or put another file under its name.
    const int stored = pageStoredLength(name, static_cast<int>(handle));
    if (stored == PAGE_NOT_THERE)
        return FILE_REMOVED;
    if (stored < 0)
        return -stored;
    size = static_cast<FileOffset>(stored);
    return FILE_OK;
}

FileError fileTruncate(FileHandle handle, FileOffset size)
{
    const int stored = pageLength(static_cast<int>(handle));
    if (stored < 0)
        return -stored;
    WebFile *file = placeOf(handle, false);
    // Cutting only what is not stored yet, or nothing, needs no transaction.
    if (size >= static_cast<FileOffset>(stored)) {
        if (file != nullptr && file->pendingLength > size - static_cast<FileOffset>(stored))
            file->pendingLength = static_cast<std::size_t>(size - static_cast<FileOffset>(stored));
        return FILE_OK;
    }
    if (file != nullptr)
        file->pendingLength = 0;
    return pageTruncate(static_cast<int>(handle), static_cast<std::uint32_t>(size));
}

FileError fileClose(FileHandle handle)
{
    if (WebFile *file = placeOf(handle, false); file != nullptr)
        file->id = 0;
    return FILE_OK;
}

FileError fileRemove(const char *name)
{
    return pageRemove(name);
}

const char *fileErrorText(FileError error)
{
    switch (error) {
    case PAGE_STORAGE_FULL:
    case FILE_NO_SPACE:
        return "the browser's storage for this page is full";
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
