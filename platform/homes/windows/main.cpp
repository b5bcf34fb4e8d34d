// vgamix on Windows: the mixer in a Win32 window.
#include "editor/editor.h"
#include "platform/homes/windows/export_command.h"
#include "platform/homes/windows/services.h"
#include "platform/homes/windows/win32.h"
#include "platform/platform.h"
#include "platform/shared/commandline/command_line.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int MOST_WORDS = 8;
constexpr int WORD_SIZE = 64;

// The command line's words as UTF-8, as the shared parser takes them; words past the
// first few, or longer than any option, are bad usage anyway and stay bad when cut.
int narrowWords(const char *(&words)[MOST_WORDS], char (&storage)[MOST_WORDS][WORD_SIZE])
{
    const int count = __argc < MOST_WORDS ? __argc : MOST_WORDS;
    for (int i = 0; i < count; ++i) {
        storage[i][0] = 0;
        if (__wargv != nullptr && __wargv[i] != nullptr &&
            WideCharToMultiByte(CP_UTF8, 0, __wargv[i], -1, storage[i], WORD_SIZE, nullptr, nullptr) == 0) {
            // Too long for any option: keep it bad usage.
            storage[i][0] = '?';
            storage[i][1] = 0;
        }
        words[i] = storage[i];
    }
    return __argc > MOST_WORDS ? MOST_WORDS : count;
}

// Standard output when it goes somewhere (a console's redirection, a pipe, Wine),
// otherwise a message box: a Windows program started from Explorer has no console.
int inform(const char *text, DWORD handle, int status)
{
    const HANDLE output = GetStdHandle(handle);
    DWORD written = 0;
    if (output != nullptr && output != INVALID_HANDLE_VALUE) {
        const DWORD length = static_cast<DWORD>(std::strlen(text));
        return WriteFile(output, text, length, &written, nullptr) && written == length ? status : 1;
    }
    wchar_t wide[2048];
    if (MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, sizeof wide / sizeof wide[0]) == 0)
        return 1;
    MessageBoxW(nullptr, wide, L"vgamix", MB_OK | (status == 0 ? MB_ICONINFORMATION : MB_ICONERROR));
    return status;
}

// The path without a backslash at its end (C:\ stays as it is).
std::size_t trimmedLength(const wchar_t *path, std::size_t length)
{
    while (length > 3 && path[length - 1] == L'\\')
        --length;
    return length;
}

// True when the current folder is the Windows folder or one of its system folders:
// where Windows starts a program whose folder it cannot name (Wine does so for a
// path too long or with characters Windows forbids), and where the log has no place.
bool startedInWindowsFolder()
{
    wchar_t current[1024];
    const DWORD currentLength = GetCurrentDirectoryW(sizeof current / sizeof current[0], current);
    if (currentLength == 0 || currentLength >= sizeof current / sizeof current[0])
        return false; // longer than any of the system's folders
    using FolderOf = UINT(WINAPI *)(LPWSTR, UINT);
    const FolderOf systemFolders[] = {GetWindowsDirectoryW, GetSystemDirectoryW, GetSystemWow64DirectoryW};
    for (const auto folderOf : systemFolders) {
        wchar_t folder[MAX_PATH + 1];
        const UINT length = folderOf(folder, sizeof folder / sizeof folder[0]);
        if (length == 0 || length > MAX_PATH)
            continue; // none such (no 32-bit system folder) or none that fits
        const std::size_t a = trimmedLength(current, currentLength);
        const std::size_t b = trimmedLength(folder, length);
        if (a == b && CompareStringOrdinal(current, static_cast<int>(a), folder, static_cast<int>(b), TRUE) ==
                          CSTR_EQUAL)
            return true;
    }
    return false;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // The command line is read before anything is opened: it only ever informs.
    const char *words[MOST_WORDS];
    char storage[MOST_WORDS][WORD_SIZE];
    const int count = narrowWords(words, storage);
    switch (parseWindowsCommandLine(count, words)) {
    case CommandLineAction::PrintHelp:
        return inform(HELP_TEXT, STD_OUTPUT_HANDLE, 0);
    case CommandLineAction::PrintVersion:
        return inform(VERSION_TEXT, STD_OUTPUT_HANDLE, 0);
    case CommandLineAction::Export:
        return runWindowsExport();
    case CommandLineAction::Import:
        return runWindowsImport();
    case CommandLineAction::BadUsage:
        return inform(USAGE_LINE, STD_ERROR_HANDLE, BAD_USAGE_STATUS);
    case CommandLineAction::Run:
        break;
    }
    if (startedInWindowsFolder())
        hostServiceFailed("vgamix: will not write COLORS.TXT into the Windows folder; start vgamix from the "
                          "folder where COLORS.TXT should go");
    startWindowsHome();
    runEditor();
}
