// KEYLOG.COM: what the keyboard gives a program, at both ends of the BIOS. Until Escape
// it polls port 60h and writes each new byte that the keyboard controller holds ("port
// 2A"), and each key that int 16h function 0 then reads with the shift flags at
// 0040:0017 ("key 5000 flags 21"), one line each, to KEYLOG.TXT. The tests use it to
// tell a fault of VGAMIX.COM from one of the machine's BIOS.
#include "platform/homes/dos/dos.h"
#include "platform/platform.h"

namespace {

char lines[8192];
std::size_t used = 0;

std::uint8_t inByte(std::uint16_t port)
{
    std::uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

void append(const char *text)
{
    while (*text != 0 && used < sizeof lines)
        lines[used++] = *text++;
}

void appendHex(unsigned value, int digits)
{
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        if (used < sizeof lines)
            lines[used++] = "0123456789ABCDEF"[(value >> shift) & 15];
}

} // namespace

extern "C" void dosMain()
{
    std::uint8_t last = inByte(0x60);
    for (;;) {
        const std::uint8_t port = inByte(0x60);
        if (port != last) {
            last = port;
            append("port ");
            appendHex(port, 2);
            append("\r\n");
        }
        Registers waiting;
        waiting.ax = 0x0100;
        waiting.es = dataSegment();
        callKeyboardBios(&waiting);
        if (waiting.zero())
            continue;
        Registers read;
        read.es = dataSegment();
        callKeyboardBios(&read);
        append("key ");
        appendHex(read.ax, 4);
        append(" flags ");
        appendHex(peekByte(0x40, 0x17), 2);
        append("\r\n");
        if ((read.ax & 0xFF) == 27)
            break;
    }
    createTextFile("KEYLOG.TXT");
    writeText(std::string_view(lines, used));
    closeTextFile();
    terminateProgram();
}
