// The file primitives over Win32. Error codes are GetLastError values.
#include "platform/homes/windows/text.h"
#include "platform/platform.h"

#include "platform/homes/windows/win32.h"

namespace {

constexpr std::size_t NAME_SIZE = MAX_PATH;

struct WideName {
    wchar_t text[NAME_SIZE];
    explicit WideName(const char *name) { widenText(name, text, NAME_SIZE); }
};

HANDLE handleOf(FileHandle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

FileError lastError()
{
    const DWORD error = GetLastError();
    return error == 0 ? static_cast<FileError>(ERROR_GEN_FAILURE) : static_cast<FileError>(error);
}

// FNV-1a: a fixed-length name for a folder path of any length.
std::uint64_t hashOf(const wchar_t *text, std::size_t length)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (std::size_t i = 0; i < length; ++i) {
        hash ^= static_cast<std::uint16_t>(text[i]);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// The claim of the folder lives as long as the process; the system ends it with the
// process, however that ends.
HANDLE claim = nullptr;

} // namespace

FileError fileClaim(const char *name)
{
    // A named mutex for the folder that holds the log, named after the folder's final
    // path (junctions, links and mapped drives resolved) and the log's name. The final
    // path has the case the disk keeps, so two folders whose names differ only in case
    // (on a disk that tells them apart, as under Wine) are two; a path as typed is case
    // folded, as the file system folds it. A lock on the file itself could not be
    // held across the start, which removes the log and makes it anew; a sharing mode on the
    // folder would stop Explorer and consoles from opening it.
    const HANDLE folder = CreateFileW(L".", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return lastError();
    wchar_t path[32768];
    DWORD length = GetFinalPathNameByHandleW(folder, path, sizeof path / sizeof path[0] - NAME_SIZE - 2,
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    const bool asTyped = length == 0 || length >= sizeof path / sizeof path[0] - NAME_SIZE - 2;
    if (asTyped)
        length = GetFullPathNameW(L".", sizeof path / sizeof path[0] - NAME_SIZE - 2, path, nullptr);
    CloseHandle(folder);
    if (length == 0 || length >= sizeof path / sizeof path[0] - NAME_SIZE - 2)
        return lastError();
    path[length++] = L'\\';
    const WideName file(name);
    for (std::size_t i = 0; file.text[i] != 0; ++i)
        path[length++] = file.text[i];
    if (asTyped)
        CharUpperBuffW(path, length);

    wchar_t mutexName[] = L"Global\\vgamix-0123456789abcdef";
    std::uint64_t hash = hashOf(path, length);
    for (std::size_t i = sizeof mutexName / sizeof mutexName[0] - 1; i-- > 14; hash >>= 4)
        mutexName[i] = L"0123456789abcdef"[hash & 15];
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName);
    if (mutex == nullptr) {
        // Another user's copy holds a mutex of that name that we may not open.
        if (GetLastError() == ERROR_ACCESS_DENIED)
            return FILE_IN_USE;
        return lastError();
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return FILE_IN_USE;
    }
    claim = mutex;
    return FILE_OK;
}

FileError fileOpen(const char *name, bool writing, FileHandle &handle)
{
    const WideName wide(name);
    const DWORD attributes = GetFileAttributesW(wide.text);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FILE_MISSING
                                                                              : static_cast<FileError>(error);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return writing ? static_cast<FileError>(ERROR_ACCESS_DENIED) : FILE_MISSING;
    // Read while another program may still write it, and removed while read (the start
    // removes the log it holds, to look once more at what a racing save left in it);
    // written, others may only read.
    const HANDLE file =
        writing ? CreateFileW(wide.text, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                : CreateFileW(wide.text, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastError();
    // Only a file on a disk holds saved text.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return writing ? static_cast<FileError>(ERROR_ACCESS_DENIED) : FILE_MISSING;
    }
    handle = reinterpret_cast<FileHandle>(file);
    return FILE_OK;
}

FileError fileCreate(const char *name, FileHandle &handle)
{
    // Others may read the log while it is open, but not write, rename or delete it.
    const HANDLE file = CreateFileW(WideName(name).text, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastError();
    handle = reinterpret_cast<FileHandle>(file);
    return FILE_OK;
}

FileError fileRead(FileHandle handle, FileOffset offset, char *bytes, std::size_t count, std::size_t &got)
{
    got = 0;
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD part = 0;
    const DWORD asked = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
    if (!ReadFile(handleOf(handle), bytes, asked, &part, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF)
            return FILE_OK;
        return lastError();
    }
    got = part;
    return FILE_OK;
}

FileError fileWrite(FileHandle handle, const char *bytes, std::size_t count, std::size_t &written)
{
    written = 0;
    const DWORD asked = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
    DWORD wrote = 0;
    if (!WriteFile(handleOf(handle), bytes, asked, &wrote, nullptr))
        return lastError();
    // A full disk can take fewer bytes and report no error: the engine checks the count.
    written = wrote;
    return FILE_OK;
}

FileError fileSync(FileHandle handle)
{
    if (!FlushFileBuffers(handleOf(handle)))
        return lastError();
    return FILE_OK;
}

FileError fileSize(FileHandle handle, FileOffset &size)
{
    LARGE_INTEGER length;
    if (!GetFileSizeEx(handleOf(handle), &length))
        return lastError();
    size = static_cast<FileOffset>(length.QuadPart);
    return FILE_OK;
}

FileError fileConfirm(FileHandle &handle, const char *name, FileOffset &size)
{
    BY_HANDLE_FILE_INFORMATION open;
    if (!GetFileInformationByHandle(handleOf(handle), &open))
        return lastError();
    // The file under the name, opened for no access at all, so that no sharing mode of
    // ours or anyone else's stands in the way.
    const HANDLE named =
        CreateFileW(WideName(name).text, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return FILE_REMOVED;
        return static_cast<FileError>(error);
    }
    BY_HANDLE_FILE_INFORMATION current;
    const BOOL known = GetFileInformationByHandle(named, &current);
    const DWORD error = GetLastError();
    CloseHandle(named);
    if (!known)
        return error == 0 ? static_cast<FileError>(ERROR_GEN_FAILURE) : static_cast<FileError>(error);
    if (open.nNumberOfLinks == 0 || open.dwVolumeSerialNumber != current.dwVolumeSerialNumber ||
        open.nFileIndexHigh != current.nFileIndexHigh || open.nFileIndexLow != current.nFileIndexLow)
        return FILE_REMOVED;
    size = static_cast<FileOffset>(open.nFileSizeHigh) << 32 | open.nFileSizeLow;
    return FILE_OK;
}

FileError fileTruncate(FileHandle handle, FileOffset size)
{
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(handleOf(handle), position, nullptr, FILE_BEGIN) || !SetEndOfFile(handleOf(handle)))
        return lastError();
    return FILE_OK;
}

FileError fileClose(FileHandle handle)
{
    if (!CloseHandle(handleOf(handle)))
        return lastError();
    return FILE_OK;
}

FileError fileRemove(const char *name)
{
    // A file that is open (the start holds the log it removes, to look once more at what
    // a racing save left in it) is only deleted once the last handle closes, its name
    // there until then. Renamed first, the name is gone at once; the file itself goes
    // when it is closed.
    const WideName wide(name);
    WideName removed(name);
    std::size_t length = 0;
    while (removed.text[length] != 0)
        ++length;
    if (length + 1 < NAME_SIZE) {
        removed.text[length] = L'~';
        removed.text[length + 1] = 0;
    }
    const bool renamed =
        length + 1 < NAME_SIZE &&
        MoveFileExW(wide.text, removed.text, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!DeleteFileW(renamed ? removed.text : wide.text)) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? FILE_OK : static_cast<FileError>(error);
    }
    return FILE_OK;
}

const char *fileErrorText(FileError error)
{
    return systemErrorText(error == FILE_NO_SPACE ? ERROR_DISK_FULL : static_cast<DWORD>(error));
}
