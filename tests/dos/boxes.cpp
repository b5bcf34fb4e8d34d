// BOXES.COM: draws the boxes listed in BOXES.DAT (x1, y1, x2, y2, attribute, filled:
// six little-endian 16-bit words each) with the display services of VGAMIX.COM, then
// prints a line of text that runs past the last column of a two-row window, and waits
// for a key. The test compares the screen with a model of the same drawing.
#include "platform/homes/dos/dos.h"
#include "platform/pc.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t WORDS_PER_BOX = 6;
char boxes[4096];

// The bytes of the file, as many as fit: none when it cannot be read.
std::size_t readFile(const char *name)
{
    FileHandle handle = 0;
    if (fileOpen(name, false, handle) != FILE_OK)
        return 0;
    std::size_t length = 0;
    std::size_t got = 1;
    while (length < sizeof boxes && got != 0 &&
           fileRead(handle, static_cast<std::uint32_t>(length), boxes + length, sizeof boxes - length, got) ==
               FILE_OK)
        length += got;
    static_cast<void>(fileClose(handle));
    return length;
}

int wordAt(std::size_t index)
{
    const auto low = static_cast<std::uint8_t>(boxes[2 * index]);
    const auto high = static_cast<std::uint8_t>(boxes[2 * index + 1]);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(high << 8 | low));
}

} // namespace

extern "C" void dosMain()
{
    startDos();
    const std::size_t count = readFile("BOXES.DAT") / (2 * WORDS_PER_BOX);
    setScreenMode(GRAPHICS_MODE);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = i * WORDS_PER_BOX;
        drawBox(wordAt(at), wordAt(at + 1), wordAt(at + 2), wordAt(at + 3),
                static_cast<Attribute>(wordAt(at + 4)), wordAt(at + 5) != 0);
    }
    setTextWindow(29, 30);
    setTextColour(14);
    locateCursor(30, 75);
    printText("ABCDEFGHIJ");
    while (pollKey().length == 0) {
    }
    setScreenMode(TEXT_MODE);
    terminateProgram();
}
