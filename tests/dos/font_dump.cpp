// FONTDUMP.COM: writes the 8 x 16 font that VGAMIX.COM takes from the VGA BIOS to
// ROMFONT.BIN, so that the DOSBox tests know which glyphs differ from console-data's.
#include "platform/homes/dos/dos.h"
#include "platform/platform.h"

namespace {

char glyphs[256 * 16];

} // namespace

extern "C" void dosMain()
{
    startDos();
    const FontAddress font = romFont();
    for (unsigned i = 0; i < sizeof glyphs; ++i)
        glyphs[i] = static_cast<char>(peekByte(font.segment, static_cast<std::uint16_t>(font.offset + i)));
    createTextFile("ROMFONT.BIN");
    writeText(std::string_view(glyphs, sizeof glyphs));
    closeTextFile();
    terminateProgram();
}
