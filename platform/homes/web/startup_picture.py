#!/usr/bin/env python3
"""Writes the page with its start-up screen in it: index.html with the script that opens
the page's storage (storage.js) in its head, and the page's layout script (layout.js)
and the picture of the program's first frame (tests/data/expected/startup.png, which the golden tests hold the
program to) as runs of colours, which the page's first script draws at once, before
the program loads. Plain Python.

    startup_picture.py PNG STORAGE-SCRIPT LAYOUT-SCRIPT TEMPLATE OUTPUT
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "picture"))
from indexed_png import read_png  # noqa: E402


def runs_text(width, rows):
    """The rows as text, a character a run or a row, read in one pass without parsing
    numbers: "-" for a black row, "=" for a row like the one before it, else its runs,
    each the character 256 + 1024 x colour + length."""
    if width >= 1024:
        sys.exit(f"a row of {width} pixels is too long for a run's character")
    pieces, previous = [], None
    for row in rows:
        if not any(row):
            pieces.append("-")
        elif row == previous:
            pieces.append("=")
        else:
            x = 0
            while x < width:
                start = x
                while x < width and row[x] == row[start]:
                    x += 1
                pieces.append(chr(256 + 1024 * row[start] + x - start))
        previous = row
    text = "".join(pieces)
    # Line ends that would end the script's string.
    if "\u2028" in text or "\u2029" in text:
        sys.exit("a run's character is a line separator")
    return text


def bands_of(rows):
    """[top, height] of each band of rows that is not all black."""
    bands, y = [], 0
    while y < len(rows):
        if any(rows[y]):
            top = y
            while y < len(rows) and any(rows[y]):
                y += 1
            bands.append([top, y - top])
        else:
            y += 1
    return bands


def main():
    png, storage, layout, template, output = sys.argv[1:6]
    width, height, palette, rows = read_png(png)
    colours = ",".join("[%d,%d,%d]" % colour for colour in palette[:16])
    bands = ",".join("[%d,%d]" % tuple(band) for band in bands_of(rows))
    # The black rows are left as the canvas starts, opaque black, and only the bands
    # between them are put.
    picture = ("(() => {\n"
               "  // The start-up screen, drawn at once while the program loads; its frames replace it.\n"
               f"  const runs = '{runs_text(width, rows)}';\n"
               f"  const bands = [{bands}];\n"
               f"  const colours = [{colours}];\n"
               f"  const image = new ImageData({width}, {height});\n"
               "  const pixels = new Uint32Array(image.data.buffer);\n"
               "  const words = colours.map(([r, g, b]) => (255 << 24 | b << 16 | g << 8 | r) >>> 0);\n"
               "  let at = 0;\n"
               "  for (let i = 0; i < runs.length; ++i) {\n"
               "    const c = runs.charCodeAt(i);\n"
               f"    if (c === 45) at += {width};\n"
               f"    else if (c === 61) {{ pixels.copyWithin(at, at - {width}, at); at += {width}; }}\n"
               "    else pixels.fill(words[(c - 256) >> 10], at, at += (c - 256) & 1023);\n"
               "  }\n"
               "  const context = document.getElementById('screen').getContext('2d', {alpha: false});\n"
               f"  for (const [top, rows] of bands) context.putImageData(image, 0, 0, 0, top, {width}, rows);\n"
               "})();\n")
    # The layout first, in the same script: no frame can come between them, so the
    # first frame shows the picture at its place and size.
    with open(layout, encoding="utf-8") as file:
        script = "<script>\n" + file.read() + picture + "</script>"
    with open(template, encoding="utf-8") as file:
        page = file.read()
    with open(storage, encoding="utf-8") as file:
        storage_script = "<script>\n" + file.read() + "</script>"
    for marker, text in (("<!-- the storage -->", storage_script), ("<!-- the start-up screen -->", script)):
        if marker not in page:
            sys.exit(f"{template}: no {marker}")
        page = page.replace(marker, text)
    with open(output, "w", encoding="utf-8") as file:
        file.write(page)


if __name__ == "__main__":
    main()
