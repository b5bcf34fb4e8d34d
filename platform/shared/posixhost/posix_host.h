// A home on a POSIX host (a desktop window, a terminal): everything of the contract but
// the home's own screen and input, written once. The block defines main (the command
// line, then the run), the signals that end the run, setScreenMode, pollKey,
// lineEntryInterrupted, terminateProgram and hostServiceFailed, over the surface and the
// presenter; the home defines posixHome() and what its PosixHome does.
#pragma once

#include "platform/shared/keyqueue/key_queue.h"
#include "platform/shared/presenter/presenter.h"
#include "platform/shared/surface/surface.h"

class PosixHome {
  public:
    // Opens the screen for the picture: nullptr, or the whole message of the failure
    // ("vgamix: cannot open a window: <reason>").
    virtual const char *openScreen() = 0;
    // Gives the screen back (mode 0): the window closed, the terminal as it was.
    virtual void closeScreen() = 0;
    // The last thing before the run ends; by default the screen closed.
    virtual void endScreen() { closeScreen(); }

    // The screen's size in its pixels; false when there is nothing to draw on now.
    virtual bool screenSize(int &width, int &height) = 0;
    // Puts the plan's black borders and its areas of the surface on the screen
    // (convertArea, displayColours), and shows them.
    virtual void putAreas(const Mode12Surface &surface, const PresentPlan &plan) = 0;

    // Sleeps until input arrives or `wakeUp` becomes readable (a quit signal came),
    // however long that takes. A spurious return is harmless.
    virtual void waitForInput(int wakeUp) = 0;
    // Turns the input that has arrived into keys as a PC gives them, without waiting.
    virtual void translateInput(KeyQueue &keys) = 0;

    // The user asked to end in the home's own way (closed the window).
    virtual bool closeRequested() { return false; }
    // Why the screen is gone for good (the display lost), or nullptr. The run then
    // ends as if closed, but with the reason and status 1.
    virtual const char *lostReason() { return nullptr; }

  protected:
    ~PosixHome() = default;
};

// The home's one PosixHome, defined by the home.
PosixHome &posixHome();

// posix_main's: the surface attached and the quit signals taken, before the run.
void attachPosixHost();

// The host may have lost what the screen showed (exposed, resized, a surface made
// anew): the whole screen is drawn anew at the next present.
void pictureLost();
// Every present then repaints all: for the benchmark that compares the two.
void presentWholePicture(bool whole);
