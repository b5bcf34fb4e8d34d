// VGAEXP.COM: the desktop program's export on DOS, every format, with standard output
// for DOS's redirection. VGACONV EXPORT runs it with the words after EXPORT, and it
// takes them typed as well: VGAEXP BAS > PALETTE.BAS.
#include "platform/homes/dos/conv_io.h"
#include "platform/homes/dos/dos.h"

extern "C" void dosMain()
{
    const char *words[MOST_WORDS];
    const std::size_t count = splitTail(words);
    if (count > 0)
        lowerCase(words[0]);
    exitProgram(static_cast<std::uint8_t>(runExportCommand(words, count, DOS_STREAMS, DOS_ERRORS)));
}
