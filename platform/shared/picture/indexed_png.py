#!/usr/bin/env python3
"""Reads PNGs at build time without an image library: the golden start-up screen for the
homes that build their start-up picture from it (the page's runs of colours, the DOS
program's plain writes), and the icon drawings that the programs embed.
"""

import struct
import sys
import zlib


# Bytes a pixel of an 8-bit PNG, by colour type: colour-mapped, RGBA.
PIXEL_BYTES = {3: 1, 6: 4}


def read_rows(path):
    """(width, height, colour type, palette as [(r, g, b)], rows) of an 8-bit,
    non-interlaced PNG, colour-mapped or RGBA; each row its pixels' bytes, unfiltered."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is not a PNG" % path)
    at, palette, packed, header = 8, [], b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            packed += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _compression, _filter, interlace = header
    if depth != 8 or colour not in PIXEL_BYTES or interlace != 0:
        raise ValueError("%s is not an 8-bit colour-mapped or RGBA PNG without interlacing" % path)
    step = PIXEL_BYTES[colour]
    stride = width * step
    raw = zlib.decompress(packed)
    rows, previous = [], bytes(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(stride):
            left = row[x - step] if x >= step else 0
            up = previous[x]
            corner = previous[x - step] if x >= step else 0
            if kind == 1:
                row[x] = (row[x] + left) & 255
            elif kind == 2:
                row[x] = (row[x] + up) & 255
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[x] = (row[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
            elif kind != 0:
                raise ValueError("%s has an unknown filter %d" % (path, kind))
        rows.append(bytes(row))
        previous = bytes(row)
    return width, height, colour, palette, rows


def read_png(path):
    """(width, height, palette as [(r, g, b)], rows of colour indices) of an 8-bit
    colour-mapped PNG."""
    width, height, colour, palette, rows = read_rows(path)
    if colour != 3:
        sys.exit(f"{path}: not an 8-bit colour-mapped PNG")
    return width, height, palette, rows
