// VGAMIXRP.COM: the mixer linked without its start-up picture and with the start-up's
// drawing calls changed at one box, so that it holds its drawing back only up to that
// box: the calls before it go up from the start-up's own, and the rest are drawn as they
// come.
#include "editor/editor.h"
#include "platform/homes/dos/dos.h"

extern "C" void dosMain()
{
    startDos();
    runEditor();
}
