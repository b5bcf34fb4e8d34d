// STARTPIC.COM: the mixer's start-up with the same objects and the same start-up picture
// as VGAMIX.COM, up to its first poll of the keys, where the drawing written down goes up;
// then PICTURE.TXT says which way it went up: "picture" when the calls were the
// start-up's exactly and the picture made at build time was shown, "replayed" when they
// were drawn one by one.
#include "colourlog/colour_log.h"
#include "editor/editor.h"
#include "platform/homes/dos/dos.h"
#include "platform/platform.h"

extern "C" void dosMain()
{
    startDos();
    ColourState state;
    startUp(state, [](const char *) {});
    showPicture();
    const bool shown = videoStartupPictureShown;
    closeColourLog();
    setScreenMode(TEXT_MODE);
    createTextFile("PICTURE.TXT");
    writeText(shown ? "picture" : "replayed");
    closeTextFile();
    terminateProgram();
}
