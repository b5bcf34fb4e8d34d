#!/usr/bin/python3
"""Draws the vgamix icon: the mixer's look in a few shapes on its black screen, a
strip of VGA colour swatches over the two preview panels (the colour on black and on
white). Writes vgamix.svg, the hicolor PNGs and the web page's (web/) beside this
script (or into the folder given) from one list of shapes, so that they cannot drift apart. Run it after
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


WEB_SIZES = (192, 512)
# A maskable icon is cut to a circle or a rounded square by the system: the design is
# shrunk into the middle (the safe zone, a circle of 40 % of the size) on a full square.
MASKABLE_SHRINK = 0.7


def png(size, maskable=False):
    big = size * SUPERSAMPLE
    scale = big / SIZE
    image = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    if maskable:
        draw.rectangle((0, 0, big - 1, big - 1), fill=BLACK + (255,))
    else:
        draw.rounded_rectangle((0, 0, big - 1, big - 1), radius=round(CORNER * scale), fill=BLACK + (255,))
    shrink = MASKABLE_SHRINK if maskable else 1
    offset = big * (1 - shrink) / 2
    for x0, y0, x1, y1, colour in SHAPES:
        draw.rectangle((round(offset + x0 * scale * shrink), round(offset + y0 * scale * shrink),
                        round(offset + x1 * scale * shrink) - 1, round(offset + y1 * scale * shrink) - 1),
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
    # The web page's icons: its manifest names them.
    folder = os.path.join(here, "web")
    os.makedirs(folder, exist_ok=True)
    for size in WEB_SIZES:
        png(size).save(os.path.join(folder, "vgamix-%d.png" % size), optimize=True)
    png(WEB_SIZES[-1], maskable=True).save(os.path.join(folder, "vgamix-maskable-%d.png" % WEB_SIZES[-1]),
                                           optimize=True)


if __name__ == "__main__":
    main()
