// The file primitives over the browser's storage for the page. A file is a list of
// chunks appended one after another: what is written waits in the page, and each sync
// appends it all as one chunk in one transaction, so a save costs the record and not the
// whole log (and a start what it adds to the backup, in one transaction however long),
// and the stored file is always the file as it was at a commit. The append's own
// transaction checks that the file is still under its name and holds what this page
// stored, so a confirmation just before or after one is answered from it.
#include "platform/homes/web/page.h"
#include "platform/homes/web/web.h"
#include "platform/platform.h"

namespace {

// A file open for writing; a start has two at once (the backup and its journal).
struct WebFile {
    int id = 0; // the page's number for the file, 0 for a free place
    const char *name = nullptr;
    std::int64_t stored = -1; // what this page knows the stored file holds, -1 when not known
    // The last append checked the name and the length, and nothing was asked since but
    // its confirmation and the one before the next append.
    bool checked = false;
    // An append found other bytes than this page stored: whose they are is not known, so
    // nothing of the file is cut.
    bool changed = false;
};

WebFile files[2];

WebFile *placeOf(FileHandle handle)
{
    for (WebFile &file : files)
        if (file.id != 0 && file.id == handle)
            return &file;
    return nullptr;
}

// A place for a file opened for writing; nullptr when none is free.
WebFile *takePlace(FileHandle handle, const char *name, std::int64_t stored)
{
    WebFile *file = placeOf(handle);
    for (WebFile &free : files)
        if (file == nullptr && free.id == 0)
            file = &free;
    if (file != nullptr)
        *file = WebFile{static_cast<int>(handle), name, stored, stored >= 0, false};
    return file;
}

FileError appendStaged(WebFile *file)
{
    if (file == nullptr || pageStagedLength(file->id) == 0) {
        if (file != nullptr)
            file->checked = false; // nothing stored: the next confirmation asks the page
        return FILE_OK;
    }
    const int length = pageAppend(file->id, file->name, file->stored);
    if (length == PAGE_NOT_THERE)
        return FILE_REMOVED;
    if (length < 0) {
        file->checked = false;
        file->changed = length == -PAGE_CHANGED;
        return -length;
    }
    file->stored = length;
    file->checked = true;
    return FILE_OK;
}

// The reason the page gave for its last failure, for the message.
char reason[160];

} // namespace

FileError fileClaim(const char *name)
{
    // The screen is drawn before the log is opened: it shows while the storage opens.
    if (!importRunning())
        showScreen();
    const int claimed = pageClaim(name);
    return claimed == PAGE_IN_USE ? FILE_IN_USE : claimed;
}

FileError fileOpen(const char *name, bool writing, FileHandle &handle)
{
    const int id = pageOpen(name);
    if (id == PAGE_NOT_THERE)
        return FILE_MISSING;
    if (id < 0)
        return -id;
    handle = id;
    if (writing && takePlace(handle, name, -1) == nullptr)
        return PAGE_NO_SUCH_FILE;
    return FILE_OK;
}

FileError fileCreate(const char *name, FileHandle &handle)
{
    const int id = pageCreate(name);
    if (id < 0)
        return -id;
    handle = id;
    // Made just now under the name, empty.
    return takePlace(handle, name, 0) == nullptr ? PAGE_NO_SUCH_FILE : FILE_OK;
}

FileError fileRead(FileHandle handle, FileOffset offset, char *bytes, std::size_t count, std::size_t &got)
{
    got = 0;
    // What is staged goes in first; with nothing staged, a read changes nothing that the
    // last append checked.
    if (WebFile *file = placeOf(handle); file != nullptr && pageStagedLength(file->id) != 0)
        if (const FileError error = appendStaged(file); error != FILE_OK)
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
    if (placeOf(handle) == nullptr)
        return PAGE_NO_SUCH_FILE;
    pageStage(static_cast<int>(handle), bytes, count);
    written = count;
    return FILE_OK;
}

FileError fileSync(FileHandle handle)
{
    return appendStaged(placeOf(handle));
}

FileError fileSize(FileHandle handle, FileOffset &size)
{
    const int stored = pageLength(static_cast<int>(handle));
    if (stored < 0)
        return -stored;
    WebFile *file = placeOf(handle);
    if (file != nullptr && file->stored != stored) {
        file->stored = stored;
        file->checked = false;
    }
    size = static_cast<FileOffset>(stored) + (file != nullptr ? pageStagedLength(file->id) : 0);
    return FILE_OK;
}

FileError fileConfirm(FileHandle &handle, const char *name, FileOffset &size)
{
    // The last append found the file under the name with what this page stored, and the
    // next one checks again before it adds a byte.
    // What is staged counts as written, as fileSize counts it: the engine asks between
    // writes that filled its buffer and the sync that stores them.
    WebFile *file = placeOf(handle);
    const std::uint32_t staged = file != nullptr ? pageStagedLength(file->id) : 0;
    if (file != nullptr && file->checked && file->name == name) {
        size = static_cast<FileOffset>(file->stored) + staged;
        return FILE_OK;
    }
    // Another page of this site may have removed it or put another file under its name.
    const int stored = pageStoredLength(name, static_cast<int>(handle));
    if (stored == PAGE_NOT_THERE)
        return FILE_REMOVED;
    if (stored < 0)
        return -stored;
    size = static_cast<FileOffset>(stored) + staged;
    if (file != nullptr && file->name == name) {
        file->stored = stored;
        file->checked = true;
    }
    return FILE_OK;
}

FileError fileTruncate(FileHandle handle, FileOffset size)
{
    WebFile *file = placeOf(handle);
    // Just after an append checked it, the stored length is known; the next append
    // checks it again.
    const int stored = file != nullptr && file->checked && file->stored >= 0
                           ? static_cast<int>(file->stored)
                           : pageLength(static_cast<int>(handle));
    if (stored < 0)
        return -stored;
    if (file != nullptr && file->changed)
        return PAGE_CHANGED;
    // Cutting only what is not stored yet, or nothing, needs no transaction.
    if (size >= static_cast<FileOffset>(stored)) {
        pageCutStaged(static_cast<int>(handle),
                      static_cast<std::uint32_t>(size - static_cast<FileOffset>(stored)));
        return FILE_OK;
    }
    pageCutStaged(static_cast<int>(handle), 0);
    const int error = pageTruncate(static_cast<int>(handle), static_cast<std::uint32_t>(size));
    if (file != nullptr) {
        file->stored = error == FILE_OK ? static_cast<std::int64_t>(size) : -1;
        file->checked = false;
    }
    return error;
}

FileError fileClose(FileHandle handle)
{
    if (WebFile *file = placeOf(handle); file != nullptr) {
        // What was never synced is dropped, as a closed file's unsynced bytes may be.
        pageCutStaged(file->id, 0);
        file->id = 0;
    }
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
    case PAGE_CHANGED:
        return "another page of this site changed it";
    case PAGE_STORAGE_FAILED:
        // The browser's own words: blocked site data, a private window's refusal.
        pageFailureReason(reason, sizeof reason);
        return reason;
    default:
        return "the browser's storage failed";
    }
}
