// The platform services on Windows: the display draws into the in-memory surface that
// the window shows, the keyboard comes from the window's messages.
#include "platform/homes/windows/services.h"
#include "platform/homes/windows/text.h"
#include "platform/homes/windows/window.h"
#include "platform/pc.h"
#include "platform/platform.h"
#include "platform/shared/keyqueue/key_queue.h"
#include "platform/shared/surface/surface_display.h"

#include "platform/homes/windows/win32.h"

#include <cstring>

namespace {

Mode12Surface *surface = nullptr;
MixerWindow window;
KeyQueue keys;
bool windowShown = false;

void handleMessage(MSG &message)
{
    TranslateMessage(&message); // WM_CHAR from the key presses
    DispatchMessageW(&message);
}

// Only as many as the key queue is sure to hold: the message queue keeps the rest, as
// it does a burst of keys.
void handlePendingMessages()
{
    MSG message;
    while (keys.hasRoomForEvent() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        handleMessage(message);
}

// Standard error: seen in a console or under Wine, by nobody when started from
// Explorer, hence the message box as well.
bool commandRunning = false;

// False when there is no standard error.
bool writeStandardError(const char *message, const wchar_t *wide)
{
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode;
    DWORD written;
    if (GetConsoleMode(error, &mode)) {
        WriteConsoleW(error, wide, static_cast<DWORD>(std::wcslen(wide)), &written, nullptr);
        WriteConsoleW(error, L"\r\n", 2, &written, nullptr);
        return true;
    }
    WriteFile(error, message, static_cast<DWORD>(std::strlen(message)), &written, nullptr);
    WriteFile(error, "\r\n", 2, &written, nullptr);
    return true;
}

} // namespace

void startWindowsCommand()
{
    commandRunning = true;
}

void startWindowsHome()
{
    // The display services draw into the surface from the first call on (start-up
    // clears the screen before it sets the mode).
    surface = &attachSurface();
}

void setScreenMode(int mode)
{
    setSurfaceMode(mode);
    if (mode != GRAPHICS_MODE) {
        // The program ends right after (End), which takes the window with it at once;
        // hiding it first would only make the end wait for the window system.
        windowShown = false;
        return;
    }
    if (!window.open(*surface, keys)) {
        const char *const reason = systemErrorText(GetLastError());
        char message[320] = "vgamix: cannot open a window: ";
        std::strncat(message, reason, sizeof message - std::strlen(message) - 1);
        hostServiceFailed(message);
    }
    windowShown = true;
}

KeyText pollKey()
{
    if (!windowShown)
        return endKeyText();
    if (keys.empty() && !window.closeRequested()) {
        // Nothing waits: show what changed, then sleep until the next message rather
        // than spin, since the editor polls without a pause.
        window.presentIfChanged(false);
        MSG message;
        if (GetMessageW(&message, nullptr, 0, 0) > 0)
            handleMessage(message);
        handlePendingMessages();
    } else {
        handlePendingMessages();
        // A burst of keys is shown a frame at a time, not after every key.
        window.presentIfChanged(true);
    }
    if (window.closeRequested())
        return endKeyText();
    return keys.pop();
}

bool lineEntryInterrupted()
{
    return window.closeRequested();
}

[[noreturn]] void terminateProgram()
{
    ExitProcess(0);
}

void showPicture()
{
    window.presentIfChanged(false);
}

void hostNote(const char *message)
{
    wchar_t wide[512];
    widenText(message, wide, sizeof wide / sizeof wide[0]);
    writeStandardError(message, wide);
}

[[noreturn]] void hostServiceFailed(const char *message)
{
    wchar_t wide[512];
    widenText(message, wide, sizeof wide / sizeof wide[0]);
    if (writeStandardError(message, wide) && commandRunning)
        ExitProcess(1);
    window.hide();
    MessageBoxW(nullptr, wide, L"vgamix", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    ExitProcess(1);
}
