// VGAMIX.COM: the mixer on a PC under DOS.
#include "editor/editor.h"
#include "platform/homes/dos/dos.h"

extern "C" void dosMain()
{
    startDos();
    runEditor();
}
