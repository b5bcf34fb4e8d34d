// VGAMIXRP.COM: the mixer linked without its start-up picture, so that the drawing it
// writes down after the mode set is drawn call by call when the screen must show.
#include "editor/editor.h"
#include "platform/homes/dos/dos.h"

extern "C" void dosMain()
{
    startDos();
    runEditor();
}
