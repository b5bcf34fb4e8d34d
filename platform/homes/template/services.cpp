// The outline of a home: one stub for each service of platform/platform.h that a home
// defines itself, but the file primitives (files.cpp). The display services other
// than setScreenMode come from the surface block, readLine from line entry and the
// text file from the log-file engine, all linked in CMakeLists.txt. As it stands the
// program draws into a screen of its own in memory that nobody sees, takes End as its
// first key and writes nothing. On a POSIX host, platform/shared/posixhost does all of
// this file and main.cpp; the home then writes a PosixHome instead.
#include "home.h" // beside this file, whatever the folder is named
#include "platform/pc.h"
#include "platform/platform.h"
#include "platform/shared/keyqueue/key_queue.h"
#include "platform/shared/presenter/presenter.h"
#include "platform/shared/surface/surface_display.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

Mode12Surface *surface = nullptr;
Presenter presenter;
KeyQueue keys;
bool screenOpen = false;
// The home's screen: packed pixels of 32 bits, as large as the picture.
std::uint32_t screen[SCREEN_WIDTH * SCREEN_HEIGHT];

std::uint32_t milliseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// Shows what changed since it was last shown; with `onlyIfDue`, once a frame has
// passed. A screen of another size gets the picture's largest whole multiple (or the
// top left part of it), centred on the black borders of the plan.
void present(bool onlyIfDue)
{
    const std::uint32_t now = milliseconds();
    if (!screenOpen || !presenter.due(*surface, now, onlyIfDue))
        return;
    const PresentPlan plan = presenter.plan(*surface, SCREEN_WIDTH, SCREEN_HEIGHT, now);
    const DisplayColours colours = displayColours(surface->palette(), {16, 8, 0});
    for (int i = 0; i < plan.areaCount; ++i)
        convertArea(*surface, colours, plan.areas[i], plan.layout.scale,
                    reinterpret_cast<std::uint8_t *>(screen), SCREEN_WIDTH * 4, 4);
}

} // namespace

void startHome()
{
    surface = &attachSurface();
}

// ---- Display: open the home's screen for mode 12 and give it back for 0; a screen
// that cannot be had ends the run through hostServiceFailed.
void setScreenMode(int mode)
{
    setSurfaceMode(mode);
    screenOpen = mode == GRAPHICS_MODE;
    presenter.pictureLost();
}

// ---- Keyboard: End once the user has asked to end; what changed shown before a wait
// for input, and during a burst of keys a frame at a time. The home's keys become PC
// scan codes (modifiedScanCode in platform/pc.h), its text CP437
// (platform/shared/cp437).
KeyText pollKey()
{
    if (keys.empty()) {
        present(false);
        // Here the home waits for its input and translates it into keys, taking the
        // host's events only while keys.hasRoomForEvent(): the host keeps the rest.
        keys.pushExtended(SCAN_END);
    } else {
        present(true);
    }
    return keys.pop();
}

bool lineEntryInterrupted()
{
    return false;
}

// ---- Termination.
[[noreturn]] void terminateProgram()
{
    std::exit(0);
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
    std::fprintf(stderr, "%s\n", message);
    std::exit(1);
}
