#include "platform/shared/posixhost/posix_host.h"

#include "platform/platform.h"
#include "platform/shared/posixhost/signals.h"
#include "platform/shared/surface/surface_display.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

Presenter presenter;
KeyQueue keys;
Mode12Surface *surface = nullptr;
bool screenOpen = false;

std::uint32_t milliseconds()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

bool endRequested()
{
    return quitSignalled() || posixHome().closeRequested() || posixHome().lostReason() != nullptr;
}

// Shows what changed on the surface since it was last shown, or all of it after a
// repaint; with `onlyIfDue`, once a frame has passed since the last present.
void present(bool onlyIfDue)
{
    const std::uint32_t now = milliseconds();
    int width = 0;
    int height = 0;
    if (!screenOpen || !presenter.due(*surface, now, onlyIfDue) || !posixHome().screenSize(width, height))
        return;
    posixHome().putAreas(*surface, presenter.plan(*surface, width, height, now));
}

void reportLoss()
{
    if (const char *const reason = posixHome().lostReason())
        std::fprintf(stderr, "vgamix: lost the display: %s\n", reason);
}

} // namespace

void attachPosixHost()
{
    // The display services draw into the surface from the first call on (start-up
    // clears the screen before it sets the mode).
    surface = &attachSurface();
    installQuitSignals();
}

void pictureLost()
{
    presenter.pictureLost();
}

void presentWholePicture(bool whole)
{
    presenter.presentWholePicture(whole);
}

void setScreenMode(int mode)
{
    setSurfaceMode(mode);
    if (mode != GRAPHICS_MODE) {
        screenOpen = false;
        posixHome().closeScreen();
        return;
    }
    if (const char *const failure = posixHome().openScreen())
        hostServiceFailed(failure);
    screenOpen = true;
    presenter.pictureLost();
}

// End once the user has asked to end; what changed shown before a wait, and during a
// burst of keys a frame at a time, not after every key; a wait only when no key is
// queued, since the editor polls without a pause.
KeyText pollKey()
{
    if (endRequested())
        return endKeyText();
    if (keys.empty()) {
        present(false);
        posixHome().waitForInput(quitSignalDescriptor());
        posixHome().translateInput(keys);
    } else {
        posixHome().translateInput(keys);
        if (posixHome().lostReason() == nullptr)
            present(true);
    }
    if (endRequested())
        return endKeyText();
    return keys.pop();
}

bool lineEntryInterrupted()
{
    return endRequested();
}

[[noreturn]] void terminateProgram()
{
    posixHome().endScreen();
    reportLoss();
    std::exit(posixHome().lostReason() != nullptr ? 1 : 0);
}

void showPicture()
{
    present(false);
}

void hostNote(const char *message)
{
    std::fprintf(stderr, "%s\n", message);
}

[[noreturn]] void hostServiceFailed(const char *message)
{
    posixHome().endScreen();
    reportLoss();
    std::fprintf(stderr, "%s\n", message);
    std::exit(1);
}
