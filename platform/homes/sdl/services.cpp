// The platform services on the desktop: the display draws into the in-memory surface
// that the window shows, the keyboard comes from SDL's events, the files from the
// POSIX host.
#include "platform/homes/sdl/clipboard.h"
#include "platform/homes/sdl/keyboard.h"
#include "platform/homes/sdl/signals.h"
#include "platform/homes/sdl/window.h"
#include "platform/homes/sdl/x11_display.h"
#include "platform/pc.h"
#include "platform/platform.h"
#include "platform/shared/surface/surface_display.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

Mode12Surface surface;
DesktopWindow window;
KeyQueue keys;
bool windowClosed = false;

// The display services draw into the surface from the first call on (start-up clears
// the screen before it sets the mode).
const bool surfaceAttached = (attachSurfaceHome({&surface, nullptr}), true);

bool endRequested()
{
    return windowClosed || quitSignalled() || displayLost();
}

bool isFullScreenToggle(const SDL_Keysym &key)
{
    return (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER) &&
           (key.mod & KMOD_ALT) != 0;
}

void handleEvent(const SDL_Event &event)
{
    switch (event.type) {
    case SDL_QUIT:
        windowClosed = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            windowClosed = true;
        else
            window.handleWindowEvent(event.window);
        break;
    case SDL_KEYDOWN:
        if (isFullScreenToggle(event.key.keysym)) {
            if (event.key.repeat == 0)
                window.toggleFullScreen();
        } else if (isPasteKey(event.key.keysym)) {
            queueClipboardText(keys);
        } else {
            const KeyText key = translateKeyPress(event.key.keysym, x11LevelThreeShifted());
            if (key.length != 0)
                keys.push(key);
        }
        break;
    case SDL_TEXTINPUT:
        queueText(keys, event.text.text);
        break;
    case SDL_SYSWMEVENT:
        noteX11Event(*event.syswm.msg);
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        // Where SDL shows the window's surface through a texture of its own (drivers
        // without a framebuffer of their own), the texture's picture is gone.
        window.pictureLost();
        break;
    default:
        break;
    }
}

// Only as many as the key queue is sure to hold: SDL keeps the rest.
void handlePendingEvents()
{
    SDL_Event event;
    while (keys.hasRoomForEvent() && SDL_PollEvent(&event))
        handleEvent(event);
}

// Sleeps until the next event, with no time limit where the display allows it.
void waitForEvent()
{
    if (endRequested() || waitForX11Event(quitSignalDescriptor()))
        return;
    // Other video drivers: SDL's own wait, which a signal does not end, so a frame at
    // most.
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(FRAME_MILLISECONDS)))
        handleEvent(event);
}

// A lost display takes no more requests: the window and SDL are left as they are.
void closeWindow()
{
    if (displayLost()) {
        window.abandon();
        return;
    }
    window.close();
    SDL_Quit();
}

void reportLostDisplay()
{
    if (displayLost())
        std::fprintf(stderr, "vgamix: lost the display: %s\n", displayLossReason());
}

} // namespace

void setScreenMode(int mode)
{
    setSurfaceMode(mode);
    if (mode != GRAPHICS_MODE) {
        if (displayLost())
            window.abandon();
        else
            window.close();
        return;
    }
    if (!window.open()) {
        const std::string message = std::string("vgamix: cannot open a window: ") + SDL_GetError();
        hostServiceFailed(message.c_str());
    }
    watchX11Display(window.handle());
    SDL_StartTextInput();
}

KeyText pollKey()
{
    if (endRequested())
        return endKeyText();
    if (keys.empty()) {
        // Nothing waits: show what changed, then sleep until an event rather than spin,
        // since the editor polls without a pause.
        window.presentIfChanged(surface, false);
        waitForEvent();
        handlePendingEvents();
    } else {
        handlePendingEvents();
        // A burst of keys is shown a frame at a time, not after every key.
        if (!displayLost())
            window.presentIfChanged(surface, true);
    }
    if (endRequested())
        return endKeyText();
    return keys.pop();
}

bool lineEntryInterrupted()
{
    return endRequested();
}

// A run that lost its display ends as if the window had been closed, but with the
// reason and status 1.
[[noreturn]] void terminateProgram()
{
    closeWindow();
    reportLostDisplay();
    std::exit(displayLost() ? 1 : 0);
}

void showPicture()
{
    window.presentIfChanged(surface, false);
}

void hostNote(const char *message)
{
    std::fprintf(stderr, "%s\n", message);
}

[[noreturn]] void hostServiceFailed(const char *message)
{
    closeWindow();
    reportLostDisplay();
    std::fprintf(stderr, "%s\n", message);
    std::exit(1);
}
