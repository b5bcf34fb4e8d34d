#!/usr/bin/python3
"""Draws the vgamix icon: the mixer's look in a few shapes on its black screen, a
strip of VGA colour swatches over the two preview panels (the colour on black and on
white). Writes vgamix.svg and the hicolor PNGs beside this script (or into the
folder given) from one list of shapes, so that they cannot drift apart. Run it after
changing the design; its output is committed, and a test redraws and compares it.
"""

import os
import sys

from PIL import Image, ImageDraw

SIZE = 256  # the design's own units
SIZES = (16, 24, 32, 48, 64, 128, 256)
SUPERSAMPLE = 4  # the PNGs are drawn larger and reduced, for smooth round corners

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
ORANGE = (255, 134, 4)  # levels blue 1, green 33, red 63, as on the screenshot
LIGHT_BLUE = (85, 85, 255)
LIGHT_GREEN = (85, 255, 85)
LIGHT_RED = (255, 85, 85)
YELLOW = (255, 255, 85)

CORNER = 32
# (x0, y0, x1, y1, colour): edges on a 16-unit grid stay sharp at 16, 32, 48, 64 ...
SHAPES = [
    (32, 32, 80, 96, LIGHT_BLUE),
    (80, 32, 128, 96, LIGHT_GREEN),
    (128, 32, 176, 96, LIGHT_RED),
    (176, 32, 224, 96, YELLOW),
    # the colour on black, in a white frame
    (32, 128, 112, 224, WHITE),
    (40, 136, 104, 216, BLACK),
    (48, 144, 96, 208, ORANGE),
    # the colour on white
    (144, 128, 224, 224, WHITE),
    (160, 144, 208, 208, ORANGE),
]


def hex_colour(colour):
    return "#%02x%02x%02x" % colour


def svg():
    lines = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
             % (SIZE, SIZE, SIZE, SIZE),
             '  <title>vgamix</title>',
             '  <rect width="%d" height="%d" rx="%d" fill="%s"/>' % (SIZE, SIZE, CORNER, hex_colour(BLACK))]
    for x0, y0, x1, y1, colour in SHAPES:
        lines.append('  <rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>'
                     % (x0, y0, x1 - x0, y1 - y0, hex_colour(colour)))
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def png(size):
    big = size * SUPERSAMPLE
    scale = big / SIZE
    image = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle((0, 0, big - 1, big - 1), radius=round(CORNER * scale), fill=BLACK + (255,))
    for x0, y0, x1, y1, colour in SHAPES:
        draw.rectangle((round(x0 * scale), round(y0 * scale), round(x1 * scale) - 1, round(y1 * scale) - 1),
                       fill=colour + (255,))
    return image.resize((size, size), Image.BOX)


def main():
    here = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "vgamix.svg"), "w") as out:
        out.write(svg())
    for size in SIZES:
        folder = os.path.join(here, "hicolor", "%dx%d" % (size, size))
        os.makedirs(folder, exist_ok=True)
        png(size).save(os.path.join(folder, "vgamix.png"), optimize=True)


if __name__ == "__main__":
    main()
