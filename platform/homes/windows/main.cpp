// vgamix on Windows: the mixer in a Win32 window.
#include "editor/editor.h"
#include "platform/homes/windows/services.h"

#include "platform/homes/windows/win32.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // The picture is scaled by whole multiples of its own pixels; the system's scaling
    // of a program that knows nothing of the display's DPI would blur them.
    SetProcessDPIAware();
    // A command line (--help, --version) is read here once the desktop has one.
    startWindowsHome();
    runEditor();
}
