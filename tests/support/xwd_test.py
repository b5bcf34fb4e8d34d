#!/usr/bin/python3
"""The reading of xwd dumps that the window tests compare: made up dumps of each pixel
layout, and what xwd itself writes of one window and of a screen that shows two visuals.

    xwd_test.py --vgamix P --work DIR CASE
    xwd_test.py --list
"""

import os
import shutil
import struct
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import Cases, Failure, main  # noqa: E402
from screens import wait_for  # noqa: E402
from xwindow import XServer, parse_xwd  # noqa: E402

CASES = Cases()
case = CASES

# A 3 x 2 picture, no two pixels alike.
PIXELS = [[(255, 0, 0), (0, 255, 0), (0, 0, 255)], [(1, 2, 3), (250, 128, 7), (255, 255, 255)]]
MASKS = {"rgb": (0xFF0000, 0xFF00, 0xFF), "bgr": (0xFF, 0xFF00, 0xFF0000)}


def dump(bits, byte_order, masks, visual_class=4, colour_map=None, line_bytes=None):
    """An xwd dump of PIXELS: `colour_map` (256 (r, g, b) entries, 8 bits each) is the
    window's map, and each stored channel is the index into it that gives PIXELS."""
    width, height = len(PIXELS[0]), len(PIXELS)
    line_bytes = line_bytes or width * bits // 8
    colours = colour_map or []
    if colour_map is not None:
        # DirectColor: each channel indexes its own column of the map.
        inverse = [{entry[band]: index for index, entry in enumerate(colour_map)} for band in range(3)]
        stored = [[tuple(inverse[band][pixel[band]] for band in range(3)) for pixel in row] for row in PIXELS]
    else:
        stored = PIXELS
    name = b"made up\0"
    fields = [100 + len(name), 7, 2, 24, width, height, 0, byte_order, 32, byte_order, 32, bits, line_bytes,
              visual_class, *masks, 8, 256, len(colours), width, height, 0, 0, 0]
    data = struct.pack(">25I", *fields) + name
    for index, (red, green, blue) in enumerate(colours):
        data += struct.pack(">IHHHBB", index * 0x010101, red * 257, green * 257, blue * 257, 7, 0)
    for row in stored:
        line = b""
        for red, green, blue in row:
            value = sum(level << (mask.bit_length() - 8) for level, mask in zip((red, green, blue), masks))
            line += value.to_bytes(bits // 8, "little" if byte_order == 0 else "big")
        data += line.ljust(line_bytes, b"\0")
    return data


def expect_pixels(image, label):
    got = [[image.getpixel((x, y)) for x in range(image.size[0])] for y in range(image.size[1])]
    if got != PIXELS:
        raise Failure(f"{label}: read as {got}, expected {PIXELS}")


@case
def pixel_layouts(run):
    for bits in (32, 24):
        for byte_order in (0, 1):
            for order, masks in MASKS.items():
                label = f"{bits} bits a pixel, byte order {byte_order}, {order} masks"
                expect_pixels(parse_xwd(dump(bits, byte_order, masks)), label)
                # xwd's own picture of several visuals: three bytes a pixel, four a line's room.
                if bits == 24:
                    expect_pixels(parse_xwd(dump(bits, byte_order, masks, line_bytes=4 * len(PIXELS[0]))),
                                  label + ", long lines")
    # A DirectColor window's map that is no straight line: 32-bit pixels are indices.
    shuffled = [((i * 7) % 256, (i * 13) % 256, 255 - i) for i in range(256)]
    expect_pixels(parse_xwd(dump(32, 0, MASKS["rgb"], 5, shuffled)), "DirectColor through its map")


@case
def screen_of_two_visuals(run):
    """vgamix's DirectColor window on the TrueColor root: xwd of the root puts the
    picture together from both; the window's part of it is the window's own dump."""
    folder = os.path.join(run.work, "screen_of_two_visuals")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with XServer("1024x768") as server:
        mixer = subprocess.Popen([run.vgamix], cwd=folder, env=server.env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = wait_for("the vgamix window", lambda: server.run(
                ["xdotool", "search", "--onlyvisible", "--name", "^vgamix$"], check=False).split())[0]
            values = {}
            for line in server.run(["xwininfo", "-id", window]).splitlines():
                key, _, value = line.strip().partition(":")
                values[key] = value.strip()
            left, top = int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])
            width, height = int(values["Width"]), int(values["Height"])

            def both():
                own = subprocess.run(["xwd", "-silent", "-id", window], env=server.env, capture_output=True)
                screen = subprocess.run(["xwd", "-silent", "-root"], env=server.env, capture_output=True)
                return own.stdout, screen.stdout

            def alike():
                own, screen = both()
                return (own, screen) if parse_xwd(own).tobytes() == parse_xwd(screen).crop(
                    (left, top, left + width, top + height)).tobytes() else None
            # The picture is drawn after the window shows: it is compared once it is still.
            own, screen = wait_for("the screen's dump to hold the window's", alike)
            bits = [struct.unpack(">25I", data[:100])[11] for data in (own, screen)]
            if bits != [32, 24]:
                raise Failure(f"the window's and the screen's dumps have {bits} bits a pixel, expected 32 and 24")
        finally:
            mixer.kill()
            mixer.wait()


def add_arguments(parser):
    parser.add_argument("--vgamix")


if __name__ == "__main__":
    sys.exit(main(CASES, add_arguments))
