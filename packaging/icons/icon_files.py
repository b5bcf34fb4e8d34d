#!/usr/bin/python3
"""Turns the committed hicolor PNGs (drawn by make_icons.py) into what the programs
embed, at build time and with nothing but Python's own library:

    icon_files.py ico OUT.ico          vgamix.exe's icon: 16, 24, 32, 48, 64 and 256 px
    icon_files.py cpp OUT.h SIZE       the desktop window's icon as a C++ table of RGBA

The same PNGs give the same bytes, so the programs built from them stay reproducible.
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "platform", "shared", "picture"))
from indexed_png import read_rows  # noqa: E402

ICO_SIZES = (16, 24, 32, 48, 64, 256)
# The small sizes of title bars and lists are stored as bitmaps, which every loader
# reads; from 48 on as PNG (read since Windows Vista), a tenth of the bytes.
PNG_FROM = 48


def png_path(size):
    return os.path.join(HERE, "hicolor", "%dx%d" % (size, size), "vgamix.png")


def read_png(path):
    """The rows of an 8-bit RGBA, non-interlaced PNG (as make_icons.py writes them)."""
    width, height, colour, _palette, rows = read_rows(path)
    if colour != 6:
        raise ValueError("%s is not 8-bit RGBA" % path)
    return width, height, rows


def bitmap_entry(size, rows):
    """A 32-bit icon bitmap: the header with twice the height, the BGRA rows bottom
    up, and the AND mask (set where the icon is fully transparent)."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    mask = bytearray()
    mask_stride = ((size + 31) // 32) * 4
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x in range(size):
            red, green, blue, alpha = row[x * 4:x * 4 + 4]
            pixels += bytes((blue, green, red, alpha))
            if alpha == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(pixels) + bytes(mask)


def write_ico(out):
    entries = []
    for size in ICO_SIZES:
        if size >= PNG_FROM:
            with open(png_path(size), "rb") as file:
                entries.append((size, file.read()))
        else:
            width, height, rows = read_png(png_path(size))
            if (width, height) != (size, size):
                raise ValueError("%s is %dx%d" % (png_path(size), width, height))
            entries.append((size, bitmap_entry(size, rows)))
    directory = struct.pack("<HHH", 0, 1, len(entries))
    offset = len(directory) + 16 * len(entries)
    images = b""
    for size, image in entries:
        # 0 stands for 256 in the one-byte width and height.
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
        images += image
    with open(out, "wb") as file:
        file.write(directory + images)


def write_cpp(out, size):
    width, height, rows = read_png(png_path(size))
    pixels = b"".join(rows)
    lines = ["// Made by packaging/icons/icon_files.py from hicolor/%dx%d/vgamix.png: do not edit." % (size, size),
             "#pragma once", "", "#include <cstdint>", "",
             "constexpr int WINDOW_ICON_SIZE = %d;" % width,
             "// Rows top down, 4 bytes a pixel: red, green, blue, alpha.",
             "constexpr std::uint8_t WINDOW_ICON_RGBA[%d] = {" % len(pixels)]
    for start in range(0, len(pixels), 16):
        lines.append("    " + ", ".join(str(byte) for byte in pixels[start:start + 16]) + ",")
    lines.append("};")
    if (width, height) != (size, size):
        raise ValueError("%s is %dx%d" % (png_path(size), width, height))
    with open(out, "w") as file:
        file.write("\n".join(lines) + "\n")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "ico":
        write_ico(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "cpp":
        write_cpp(sys.argv[2], int(sys.argv[3]))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
