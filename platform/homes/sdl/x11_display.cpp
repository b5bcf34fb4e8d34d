#include "platform/homes/sdl/x11_display.h"

#include <SDL_syswm.h>

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <poll.h>

namespace {

Display *display = nullptr;
Window window = 0;
int (*previousErrorHandler)(Display *, XErrorEvent *) = nullptr;
bool lost = false;
char reason[160] = "";
bool levelThreeShifted = false;

void noteLoss(const char *text)
{
    if (lost)
        return;
    lost = true;
    std::snprintf(reason, sizeof reason, "%s", text);
}

// Xlib calls this when the connection breaks; it must not touch the display again.
// With an exit handler that returns, Xlib then returns to SDL, every later request on
// the display fails at once, and the key loop sees the loss.
int noteBrokenConnection(Display *broken)
{
    char text[sizeof reason];
    std::snprintf(text, sizeof text, "the connection to the X server %s was broken", DisplayString(broken));
    noteLoss(text);
#ifndef VGAMIX_HAVE_X_IO_ERROR_EXIT_HANDLER
    // Without an exit handler Xlib ends the program as this returns: every saved record
    // is on the disk already, only the entry being typed is lost.
    std::fprintf(stderr, "vgamix: lost the display: %s\n", reason);
#endif
    return 0;
}

#ifdef VGAMIX_HAVE_X_IO_ERROR_EXIT_HANDLER
void carryOn(Display *, void *) {}
#endif

// Requests on a window that another client destroyed fail; the window is gone for good.
int noteError(Display *from, XErrorEvent *error)
{
    if (from == display && error->resourceid == window &&
        (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        noteLoss("the window was destroyed");
        return 0;
    }
    return previousErrorHandler != nullptr ? previousErrorHandler(from, error) : 0;
}

} // namespace

bool watchX11Display(SDL_Window *sdlWindow)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    window = info.info.x11.window;
    XSetIOErrorHandler(noteBrokenConnection);
#ifdef VGAMIX_HAVE_X_IO_ERROR_EXIT_HANDLER
    XSetIOErrorExitHandler(display, carryOn, nullptr);
#endif
    previousErrorHandler = XSetErrorHandler(noteError);
    // The window's DestroyNotify reaches us only as a raw X event.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return true;
}

bool waitForX11Event(int wakeUp)
{
    if (display == nullptr)
        return false;
    if (lost)
        return true;
    // XPending sends the buffered requests and takes in what has arrived, also what an
    // earlier reply brought along: only with nothing queued is the connection the one
    // place left to wait on.
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || XPending(display) > 0 || lost)
        return true;
    // A signal cuts the wait short too (EINTR); either way the caller looks again.
    pollfd waits[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeUp, POLLIN, 0}};
    static_cast<void>(::poll(waits, 2, -1));
    return true;
}

void noteX11Event(const SDL_SysWMmsg &message)
{
    if (message.subsystem != SDL_SYSWM_X11)
        return;
    const XEvent &event = message.msg.x11.event;
    if (event.type == DestroyNotify && event.xdestroywindow.window == window)
        noteLoss("the window was destroyed");
    // SDL names the key that AltGr is on by its place, the right Alt; whether it is
    // AltGr is the layout's business, told by the modifier that its third level sets.
    if (event.type == KeyPress && display != nullptr) {
        const unsigned levelThree = XkbKeysymToModifiers(display, XK_ISO_Level3_Shift) |
                                    XkbKeysymToModifiers(display, XK_Mode_switch);
        levelThreeShifted = (event.xkey.state & levelThree) != 0;
    }
}

bool x11LevelThreeShifted()
{
    return levelThreeShifted;
}

bool displayLost()
{
    return lost;
}

const char *displayLossReason()
{
    return reason;
}
