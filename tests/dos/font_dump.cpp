// FONTDUMP.COM: writes the 8 x 16 font that VGAMIX.COM takes from the VGA BIOS to
// ROMFONT.BIN, so that the DOSBox tests know which glyphs differ from console-data's.
#include "platform/homes/dos/dos.h"
#include "platform/platform.h"

extern "C" void dosMain()
{
    startDos();
    createTextFile("ROMFONT.BIN");
    writeText(std::string_view(reinterpret_cast<const char *>(romFont()), 256 * 16));
    closeTextFile();
    terminateProgram();
}
