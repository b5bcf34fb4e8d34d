/*
 * Runs the shared export and import commands over Win32 files and standard handles. Each entry
 * point converts the program's words to UTF-8, hands them over with a table of callbacks, and
 * shows the collected errors once the command returns. The callbacks ignore their context argument
 * and keep their state in this file's statics, so one input file is open at a time and one command
 * runs at a time.
 */
#include "platform/homes/windows/export_command.h"

#include "platform/homes/windows/services.h"
#include "platform/homes/windows/text.h"
#include "platform/homes/windows/win32.h"
#include "platform/shared/commandline/command_line.h"
#include "platform/shared/commandline/export_command.h"
#include "platform/shared/commandline/import_command.h"

#include <cstdlib>

namespace {

// The longest command line Windows passes, as UTF-8.
constexpr int COMMAND_LINE_CHARACTERS = 32768;
// A UTF-16 unit takes at most 3 bytes in UTF-8; a surrogate pair takes 4 for its two units.
char argumentBytes[3 * COMMAND_LINE_CHARACTERS];
const char *arguments[COMMAND_LINE_CHARACTERS / 2];

wchar_t wideName[COMMAND_LINE_CHARACTERS];
HANDLE openLog = INVALID_HANDLE_VALUE;

// A program of the Windows subsystem has standard handles only where it was given
// them (a redirection, a pipe, Wine); started from a console it can still write to
// the console it was started from.
HANDLE standardHandle(DWORD which)
{
    const HANDLE given = GetStdHandle(which);
    if (given != nullptr && given != INVALID_HANDLE_VALUE)
        return given;
    // Attaching is tried once, and output and errors then share the one console handle, or
    // INVALID_HANDLE_VALUE if there is no console.
    static bool attached = false;
    static HANDLE console = INVALID_HANDLE_VALUE;
    if (!attached) {
        attached = true;
        // Read access is asked for too because GetConsoleMode, used by outputIsTerminal, needs it.
        if (AttachConsole(ATTACH_PARENT_PROCESS))
            console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    return console;
}

bool writeAll(HANDLE handle, const char *bytes, std::size_t count, const char *&reason)
{
    if (handle == INVALID_HANDLE_VALUE) {
        reason = "there is none: run vgamix.exe export in a command prompt, with > FILE";
        return false;
    }
    // WriteFile may take less than it was offered, so the loop advances by what was written:
    // 150000 bytes go as 65536, 65536 and 18928 if each piece is taken whole.
    while (count > 0) {
        const DWORD piece = count < 0x10000 ? static_cast<DWORD>(count) : 0x10000;
        DWORD written = 0;
        if (!WriteFile(handle, bytes, piece, &written, nullptr)) {
            reason = systemErrorText(GetLastError());
            return false;
        }
        // Success with nothing written would repeat this loop forever, so it counts as a full
        // disk.
        if (written == 0) {
            reason = systemErrorText(ERROR_DISK_FULL);
            return false;
        }
        bytes += written;
        count -= written;
    }
    return true;
}

bool openFile(void *, const char *name, bool &missing, const char *&reason)
{
    widenText(name, wideName, COMMAND_LINE_CHARACTERS);
    // Sharing for writing lets a log be read while another program holds it open to write.
    openLog = CreateFileW(wideName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (openLog != INVALID_HANDLE_VALUE)
        return true;
    const DWORD error = GetLastError();
    missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    reason = systemErrorText(error);
    return false;
}

// Returns the bytes read, 0 at the end of the file and -1 on failure.
long readFile(void *, char *buffer, std::size_t capacity, const char *&reason)
{
    DWORD got = 0;
    if (!ReadFile(openLog, buffer, static_cast<DWORD>(capacity), &got, nullptr)) {
        reason = systemErrorText(GetLastError());
        return -1;
    }
    return static_cast<long>(got);
}

void closeFile(void *)
{
    CloseHandle(openLog);
    openLog = INVALID_HANDLE_VALUE;
}

bool writeOutput(void *, const char *bytes, std::size_t count, const char *&reason)
{
    return writeAll(standardHandle(STD_OUTPUT_HANDLE), bytes, count, reason);
}

bool outputIsTerminal(void *)
{
    // A console, not the other character devices (NUL, a serial port).
    const HANDLE output = standardHandle(STD_OUTPUT_HANDLE);
    // GetConsoleMode succeeds only for a console handle, so its success is the test; the mode
    // itself is not used.
    DWORD mode = 0;
    return output != INVALID_HANDLE_VALUE && GetConsoleMode(output, &mode) != 0;
}

// What goes to standard error; shown in a message box when there is none.
char errorText[4096];
std::size_t errorLength = 0;

void printError(void *, std::string_view text)
{
    // Text past 4095 characters is dropped; the last place is kept for the zero that showErrors
    // adds.
    for (const char character : text)
        if (errorLength + 1 < sizeof errorText)
            errorText[errorLength++] = character;
}

// The words after "export", as UTF-8.
std::size_t exportWords()
{
    std::size_t count = 0;
    std::size_t used = 0;
    for (int i = EXPORT_WORDS_START; i < __argc && __wargv != nullptr; ++i) {
        const int room = static_cast<int>(sizeof argumentBytes - used);
        const int length =
            WideCharToMultiByte(CP_UTF8, 0, __wargv[i], -1, argumentBytes + used, room, nullptr, nullptr);
        // Given -1, the conversion counts the closing zero, so "csv" gives 4 and the next word
        // starts 4 bytes on. A word that does not fit gives 0 and ends the list.
        if (length <= 0 || count == sizeof arguments / sizeof arguments[0])
            break;
        arguments[count++] = argumentBytes + used;
        used += static_cast<std::size_t>(length);
    }
    return count;
}

} // namespace

namespace {

// Standard error as it was collected; a message box when there is none.
void showErrors()
{
    if (errorLength == 0)
        return;
    const char *reason = "";
    // A failed write, not just a missing handle, also leads to the message box, so the reason goes
    // unused.
    if (!writeAll(standardHandle(STD_ERROR_HANDLE), errorText, errorLength, reason)) {
        static wchar_t wide[sizeof errorText];
        errorText[errorLength] = 0;
        widenText(errorText, wide, sizeof wide / sizeof wide[0]);
        MessageBoxW(nullptr, wide, L"vgamix", MB_OK | MB_ICONERROR);
    }
}

const ExportStreams STREAMS{nullptr, openFile, readFile, closeFile, writeOutput, outputIsTerminal};

} // namespace

int runWindowsExport()
{
    // exportWords fills the static array that is passed beside it; only the array's address is
    // passed, so the order in which the arguments are evaluated does not matter.
    const int status = runExportCommand(arguments, exportWords(), STREAMS, {nullptr, printError});
    showErrors();
    return status;
}

int runWindowsImport()
{
    startWindowsCommand();
    const int status = runImportCommand(arguments, exportWords(), STREAMS, {nullptr, printError}, "\r\n");
    showErrors();
    return status;
}
