#!/usr/bin/python3
"""`vgamix import` on the desktop: palettes as GIMP, Paint Shop Pro, Lospec, Paint.NET
and Pillow write them, turned into records of COLORS.TXT.

What each file should give is worked out here with Python's own means (the nearest
6-bit level by exact arithmetic, the description by Python's code page 437 codec), and
the log is compared byte for byte with records built by export_cases.record. PNG
images come from Pillow and from a small writer of our own that uses every row filter
and every kind of deflate block.

    import_test.py --vgamix P --headless P --work DIR CASE
    import_test.py --list
"""

import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import export_cases  # noqa: E402
from cases import Cases, Failure, main  # noqa: E402
from export_cases import EMPTY_LOG, broken_logs, parse_log, read  # noqa: E402

WAIT = 60
FIXTURES = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "import"))

CASES = Cases()
case = CASES

def record(description, blue, green, red):
    """A record as the mixer writes it."""
    return (b"'  DESCRIPTION: " + description.ljust(60).encode("cp437") + b"\r\n" +
            b"'  BLUE =  %d    GREEN =  %d    RED =  %d \r\n" % (blue, green, red) +
            b"'  PALETTE <attribute>,  %d \r\n'\r\n" % (65536 * blue + 256 * green + red))


# A log from before the import, which must stay as it is, first.
EARLIER = EMPTY_LOG + record("saved before", 1, 33, 63)


class ImportRun:
    def __init__(self, options, name):
        self.options = options
        os.makedirs(options.work, exist_ok=True)
        self.root = tempfile.mkdtemp(prefix=name + "-", dir=options.work)
        self.count = 0

    def folder(self, log=EARLIER):
        """A fresh folder, holding `log` as COLORS.TXT (None: no log)."""
        self.count += 1
        folder = os.path.join(self.root, str(self.count))
        os.mkdir(folder)
        if log is not None:
            write(os.path.join(folder, "COLORS.TXT"), log)
        return folder

    def vgamix(self, words, folder):
        result = subprocess.run([self.options.vgamix] + words, cwd=folder, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=WAIT,
                                env={key: value for key, value in os.environ.items() if key != "DISPLAY"})
        return result.returncode, result.stdout, result.stderr

    def stop(self):
        shutil.rmtree(self.root, ignore_errors=True)


def write(path, data):
    with open(path, "wb") as file:
        file.write(data)


def check(what, got, wanted):
    if got != wanted:
        raise Failure(f"{what}: got {got!r}, expected {wanted!r}")


def level(value):
    """round(value * 63 / 255), exactly: the fraction is never one half."""
    return (value * 63 * 2 + 255) // 510


def level_8bit(level):
    return (level * 255 + 31) // 63


def description(name, rgb):
    """The name by the rule of typed text, or #rrggbb."""
    kept = ""
    for character in name:
        if len(kept) == 60:
            break
        if ord(character) < 0x20 or ord(character) == 0x7F:
            continue
        try:
            character.encode("cp437")
        except UnicodeEncodeError:
            continue
        kept += character
    kept = kept.rstrip(" ")
    return kept or "#%02x%02x%02x" % rgb


def expected(colours):
    """The records and the lines of standard output for [(rgb, name)]."""
    records = b""
    lines = b""
    for rgb, name in colours:
        red, green, blue = (level(value) for value in rgb)
        records += record(description(name, rgb), blue, green, red)
        off = max(abs(level_8bit(six) - eight) for six, eight in zip((red, green, blue), rgb))
        lines += b"#%02x%02x%02x  BLUE %2d  GREEN %2d  RED %2d  off by %d\n" % (rgb + (blue, green, red, off))
    return records, lines


def rgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


LONG = "A name that runs on far longer than the sixty characters a description holds"

# Each fixture, and the colours it holds with their names.
PALETTES = {
    "sunset.gpl": [((255, 128, 0), "Orange"), ((34, 34, 136), "Untitled"),
                   ((250, 250, 250), "Caf\u00e9 cr\u00e8me \u2013 bright"), ((0, 0, 0), "Black \U0001f319 night"),
                   ((12, 13, 50), "   indented"), ((200, 100, 50), LONG), ((1, 2, 3), "")],
    "shades.gpl": [((15, 56, 15), "darkest green"), ((48, 98, 48), "dark green"), ((139, 172, 15), ""),
                   ((155, 188, 15), "lightest green")],
    "pastel.pal": [((0, 0, 0), ""), ((255, 255, 255), ""), ((127, 63, 191), ""), ((4, 130, 252), "")],
    "lospec.hex": [(rgb(text), "") for text in ["1a1c2c", "5d275d", "b13e53", "ef7d57", "ffcd75"]],
    "paintnet.txt": [(rgb(text), "") for text in ["000000", "404040", "ff0000", "00ff7f"]],
}


# ---- PNG images: Pillow's, and our own with each filter and each kind of block.

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def paeth(left, up, up_left):
    estimate = left + up - up_left
    distances = [abs(estimate - left), abs(estimate - up), abs(estimate - up_left)]
    return [left, up, up_left][distances.index(min(distances))]


def filtered(rows, step):
    """The rows (bytes each) with filters 0 to 4 in turn."""
    out = b""
    previous = bytes(len(rows[0]))
    for number, row in enumerate(rows):
        kind = number % 5
        line = bytearray()
        for i, value in enumerate(row):
            left = row[i - step] if i >= step else 0
            up = previous[i]
            up_left = previous[i - step] if i >= step else 0
            guess = [0, left, up, (left + up) // 2, paeth(left, up, up_left)][kind]
            line.append((value - guess) & 0xFF)
        out += bytes([kind]) + bytes(line)
        previous = row
    return out


def our_png(pixels, width, compress):
    """An RGB image of 8 bits a channel, compressed by `compress`."""
    rows = [bytes(value for pixel in pixels[y * width:(y + 1) * width] for value in pixel)
            for y in range(len(pixels) // width)]
    header = struct.pack(">IIBBBBB", width, len(rows), 8, 2, 0, 0, 0)
    data = compress(filtered(rows, 3))
    # The data across IDAT chunks of 50 bytes, as encoders split it.
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + b"".join(
        png_chunk(b"IDAT", data[i:i + 50]) for i in range(0, len(data), 50)) + png_chunk(b"IEND", b"")


def deflate(level, strategy=zlib.Z_DEFAULT_STRATEGY):
    def compress(data):
        compressor = zlib.compressobj(level, zlib.DEFLATED, 15, 9, strategy)
        return compressor.compress(data) + compressor.flush()
    return compress


def distinct(pixels):
    seen = []
    for pixel in pixels:
        if pixel not in seen:
            seen.append(pixel)
    return seen


def pillow_images(folder):
    """PNG images that Pillow writes, by name, with the colours import must find."""
    from PIL import Image
    images = {}
    generator = random.Random(23)
    palette = [generator.randrange(256) for _ in range(3 * 20)]
    indexed = Image.new("P", (5, 4))
    indexed.putpalette(palette)
    indexed.putdata([generator.randrange(20) for _ in range(20)])
    indexed.save(os.path.join(folder, "indexed.png"))
    # The palette as PLTE has it, whether the pixels use each entry or not.
    plte = Image.open(os.path.join(folder, "indexed.png")).getpalette()
    images["indexed.png"] = [tuple(plte[i:i + 3]) for i in range(0, len(plte), 3)]
    pixels = [tuple(generator.randrange(256) for _ in range(3)) for _ in range(12)]
    rgb_pixels = [pixels[generator.randrange(12)] for _ in range(9 * 7)]
    image = Image.new("RGB", (9, 7))
    image.putdata(rgb_pixels)
    image.save(os.path.join(folder, "rgb.png"))
    images["rgb.png"] = distinct(rgb_pixels)
    # Adam7 finds the pixels in another order: the colours still come in reading order.
    image.save(os.path.join(folder, "interlaced.png"), interlace=1)
    images["interlaced.png"] = distinct(rgb_pixels)
    rgba = Image.new("RGBA", (3, 2))
    rgba.putdata([(10, 20, 30, 0), (10, 20, 30, 255), (200, 0, 0, 128), (1, 1, 1, 1), (200, 0, 0, 0), (9, 8, 7, 6)])
    rgba.save(os.path.join(folder, "rgba.png"))
    images["rgba.png"] = [(10, 20, 30), (200, 0, 0), (1, 1, 1), (9, 8, 7)]
    grey = Image.new("L", (4, 4))
    grey.putdata([0, 77, 77, 255] * 4)
    grey.save(os.path.join(folder, "grey.png"))
    images["grey.png"] = [(0, 0, 0), (77, 77, 77), (255, 255, 255)]
    black_white = Image.new("1", (11, 3))
    black_white.putdata([(x % 3 == 0) * 255 for x in range(33)])
    black_white.save(os.path.join(folder, "bits.png"))
    images["bits.png"] = [(255, 255, 255), (0, 0, 0)]
    deep = Image.new("I;16", (2, 2))
    deep.putdata([1000, 65535, 0, 1000])
    deep.save(os.path.join(folder, "deep.png"))
    images["deep.png"] = [((1000 * 255 + 32767) // 65535,) * 3, (255, 255, 255), (0, 0, 0)]
    # Our own: every filter, stored, fixed and dynamic blocks.
    ours = [tuple(generator.randrange(256) for _ in range(3)) for _ in range(40)]
    ours_pixels = [ours[(x * 7 + x // 5) % 40] for x in range(17 * 13)]
    for name, compress in [("stored.png", deflate(0)), ("fixed.png", deflate(9, zlib.Z_FIXED)),
                           ("dynamic.png", deflate(9))]:
        write(os.path.join(folder, name), our_png(ours_pixels, 17, compress))
        images[name] = distinct(ours_pixels)
    return images


def run_import(run, folder, files, status=0, dry_run=False):
    got = run.vgamix(["import"] + (["--dry-run"] if dry_run else []) + files, folder)
    if got[0] != status:
        raise Failure(f"import {' '.join(files)}: status {got[0]}, standard error {got[2]!r}")
    return got


@case
def palettes(run):
    """Each fixture and each PNG gives its colours at the nearest levels, named, after
    the records the log held; the lines shown are the same colours. Several files at
    once go in the order given."""
    images_folder = run.folder(None)
    images = pillow_images(images_folder)
    cases = [(os.path.join(FIXTURES, name), colours) for name, colours in PALETTES.items()]
    cases += [(os.path.join(images_folder, name), colours and [(colour, "") for colour in colours])
              for name, colours in images.items()]
    for path, colours in cases:
        folder = run.folder()
        _, out, _ = run_import(run, folder, [path])
        records, lines = expected(colours)
        check(f"{os.path.basename(path)}: shown", out, lines)
        check(f"{os.path.basename(path)}: COLORS.TXT", read(os.path.join(folder, "COLORS.TXT")), EARLIER + records)
    folder = run.folder(None)
    paths = [path for path, _ in cases[:5]]
    run_import(run, folder, paths)
    records, _ = expected([colour for _, colours in cases[:5] for colour in colours])
    check("five files into a folder without a log", read(os.path.join(folder, "COLORS.TXT")), EMPTY_LOG + records)


@case
def type_from_content(run):
    """The content tells the type whatever the name says; where it does not, the
    extension does, and a file that neither tells is refused with the types."""
    folder = run.folder()
    renamed = [("sunset.gpl", "sunset.txt"), ("pastel.pal", "pastel.hex"), ("lospec.hex", "colours.txt"),
               ("paintnet.txt", "paintnet"), ("shades.gpl", "SHADES")]
    for source, name in renamed:
        shutil.copy(os.path.join(FIXTURES, source), os.path.join(folder, name))
        _, out, _ = run_import(run, folder, [name], dry_run=True)
        check(f"{source} named {name}", out, expected(PALETTES[source])[1])
    write(os.path.join(folder, "COMMENTS"), b"; only comments\r\n")
    write(os.path.join(folder, "EMPTY.HEX"), b"")
    for name in ["COMMENTS", "EMPTY.HEX"]:
        check(f"{name}: shown", run_import(run, folder, [name])[1], b"")
    write(os.path.join(folder, "notes.doc"), b"shopping list\n")
    status, out, err = run.vgamix(["import", os.path.join(FIXTURES, "lospec.hex"), "notes.doc"], folder)
    check("unknown type: status", status, 2)
    check("unknown type: output", out, b"")
    check("unknown type: message", err, b"vgamix: notes.doc: not a palette of a type that import reads; it reads:\n"
          + TYPES)
    check("COLORS.TXT after the refusals", read(os.path.join(folder, "COLORS.TXT")), EARLIER)


TYPES = (b"  gpl     GIMP palette\n"
         b"  pal     JASC-PAL palette\n"
         b"  hex     hex list, one rrggbb a line\n"
         b"  txt     Paint.NET palette, one AARRGGBB a line\n"
         b"  png     PNG image: its palette, or its colours (at most 256)\n"
         b"  json    vgamix JSON\n"
         b"  log     colour log (COLORS.TXT, COLORS.BAK)\n")


def png_faults(folder):
    """Damaged PNG images, each with what is said of it."""
    from PIL import Image
    image = Image.new("RGB", (4, 4), (1, 2, 3))
    path = os.path.join(folder, "whole.png")
    image.save(path)
    whole = read(path)
    damaged = bytearray(whole)
    damaged[40] ^= 0xFF
    many = Image.new("RGB", (17, 16))
    many.putdata([(i % 256, i // 256, 7) for i in range(272)])
    many.save(os.path.join(folder, "many.png"))
    return [
        ("cut.png", whole[:-20], "the PNG image is cut short"),
        ("damaged.png", bytes(damaged), "the PNG image is damaged: a chunk's CRC does not match"),
        ("many.png", read(os.path.join(folder, "many.png")),
         "the PNG image has more than 256 colours: import takes at most 256 (make it an indexed image of its "
         "palette first)"),
        ("nopalette.png", b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 3, 0, 0, 0)) +
         png_chunk(b"IDAT", zlib.compress(b"\0\0")) + png_chunk(b"IEND", b""),
         "the indexed PNG image has no palette (PLTE)"),
        ("notzlib.png", b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)) +
         png_chunk(b"IDAT", b"\x00\x01\x02\x03") + png_chunk(b"IEND", b""),
         "the PNG image's data is not zlib data"),
        ("short.png", b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0)) +
         png_chunk(b"IDAT", zlib.compress(b"\0" + bytes(6))) + png_chunk(b"IEND", b""),
         "the PNG image's data ends before its last row"),
        ("filter.png", b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)) +
         png_chunk(b"IDAT", zlib.compress(b"\x07" + bytes(3))) + png_chunk(b"IEND", b""),
         "the PNG image's data is damaged: a row of an unknown filter"),
        ("depth.png", b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 4, 2, 0, 0, 0)) +
         png_chunk(b"IEND", b""),
         "the PNG image's header (IHDR) gives no image that PNG allows"),
    ]


# Text palettes with a fault: the file's name, its bytes, the line and what is said.
TEXT_FAULTS = [
    ("a.gpl", b"GIMP Palette\nName: x\n255 0\n", 3, 'expected a colour, "R G B name"'),
    ("b.gpl", b"GIMP Palette\n#\n1 2 3 ok\n256 0 0 too red\n", 4, "red 256 is no 8-bit value: values are 0 to 255"),
    ("c.gpl", b"GIMP Palette\n1 2 3x\n", 2, 'expected a colour, "R G B name"'),
    ("d.gpl", b"GIMP palette\n1 2 3\n", 1, 'not a GIMP palette: it does not begin with "GIMP Palette"'),
    ("e.pal", b"JASC-PAL\r\n0100\r\n3\r\n1 2 3\r\n4 5 6\r\n", 5,
     "the palette ends after 2 of the 3 colours that line 3 gives"),
    ("f.pal", b"JASC-PAL\r\n0100\r\n1\r\n1 2 3\r\n4 5 6\r\n", 5, "more colours than line 3 gives, 1"),
    ("g.pal", b"JASC-PAL\r\n0200\r\n1\r\n1 2 3\r\n", 2, "expected the version of JASC-PAL, 0100"),
    ("h.pal", b"JASC-PAL\r\n0100\r\nsome\r\n", 3, "expected the number of colours"),
    ("i.pal", b"JASC-PAL\r\n0100\r\n1\r\n1 2 300\r\n", 4, "blue 300 is no 8-bit value: values are 0 to 255"),
    ("j.hex", b"ff0000\n00ff00\nfff\n", 3, "expected a colour as rrggbb (a # before it is optional)"),
    ("k.hex", b"ff0000\n\n#00ff00 green\n", 3, "expected a colour as rrggbb (a # before it is optional)"),
    ("l.txt", b"; comment\nFF00FF00\nFF00FF\n", 3, "expected a colour as AARRGGBB, or a comment after ;"),
    ("m.json", b'[\n  {"hex": "ff0000"},\n  {"description": "no colour"}\n]\n', 3,
     'a colour needs its "blue", "green" and "red" levels, or a "hex"'),
    ("n.json", b'[{"blue": 64, "green": 0, "red": 0}]', 1, '"blue": 64 is no level: levels are 0 to 63'),
    ("o.json", b'[{"blue": 1, "green": 2, "red": 3, "palette": 5}]', 1,
     "the palette value 5 is not that of the levels, 66051"),
    ("p.json", b'[{"blue": 1.5, "green": 2, "red": 3}]', 1, '"blue" must be a whole number'),
    ("q.json", b'[\n{"description": "open\n', 2, "a control character in quotes: write it as an escape"),
    ("r.json", b'[{"hex": "00ff00"}\n\n', 3, "expected , or ] after a colour"),
    ("s.json", b'[{"hex": "00ff00"}] x', 1, "more after the closing ]"),
]


@case
def faults(run):
    """Each fault is reported with its file and line, status 1, and nothing is added,
    also from the good files named before it; a broken log says what the export says."""
    folder = run.folder()
    cases = [(name, data, line, what) for name, data, line, what in TEXT_FAULTS]
    cases += [(name, data, 1, what) for name, data, what in png_faults(folder)]
    cases += [(name + ".log", data, line, what) for name, data, line, what in broken_logs()]
    good = os.path.join(FIXTURES, "sunset.gpl")
    for name, data, line, what in cases:
        write(os.path.join(folder, name), data)
        for files in ([name], [good, name]):
            status, out, err = run.vgamix(["import"] + files, folder)
            check(f"{name}: status", status, 1)
            check(f"{name}: message", err.decode(errors="replace"), f"vgamix: {name}:{line}: {what}\n")
            check(f"{name}: output", out, b"")
            check(f"{name}: COLORS.TXT", read(os.path.join(folder, "COLORS.TXT")), EARLIER)
    status, out, err = run.vgamix(["import", good, "missing.gpl"], folder)
    check("a missing file", (status, out, err), (1, b"", b"vgamix: missing.gpl:1: cannot be read: No such file or "
                                                 b"directory\n"))


USAGE = (b"Usage: vgamix import [--dry-run] FILE...\n"
         b"Adds the colours of the palettes FILE... to COLORS.TXT of the current\n"
         b"directory as saved colours, each at the nearest 6-bit levels, and shows one a\n"
         b"line: the colour, its levels and how far they are from it in 8-bit units.\n"
         b"--dry-run shows them without adding. The type is told by the content (the\n"
         b"extension where the content leaves it open):\n" + TYPES)


@case
def dry_run_and_usage(run):
    """--dry-run shows what would be added and touches nothing; the usage goes to
    standard output when asked for, else to standard error with status 2."""
    good = os.path.join(FIXTURES, "shades.gpl")
    for log in [EARLIER, None]:
        folder = run.folder(log)
        _, out, _ = run_import(run, folder, ["--dry-run", good])
        check("dry run: shown", out, expected(PALETTES["shades.gpl"])[1])
        check("dry run: the folder", sorted(os.listdir(folder)), [] if log is None else ["COLORS.TXT"])
    folder = run.folder()
    check("--help", run.vgamix(["import", "--help"], folder), (0, USAGE, b""))
    for words in [[], ["--dry-run"], ["--quiet", good], ["-n", good]]:
        check(f"import {words}", run.vgamix(["import"] + words, folder), (2, b"", USAGE))
    check("-- before a name", run_import(run, folder, ["--dry-run", "--", good])[1],
          expected(PALETTES["shades.gpl"])[1])


@case
def round_trips(run):
    """export gpl, import, export gpl gives the same bytes for colours the mixer saved;
    every other export comes back as the same levels (json and logs with their
    descriptions too), and an imported 8-bit colour exports within its rounding."""
    saved = run.folder(None)
    subprocess.run([run.options.headless, "--dir", saved] + export_cases.save_words(), check=True,
                   stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
    colours = parse_log(read(os.path.join(saved, "COLORS.TXT")))
    exports = {}
    for format in ["gpl", "pal", "hex", "json"]:
        status, out, _ = run.vgamix(["export", format, "COLORS.TXT"], saved)
        check(f"export {format}", status, 0)
        exports[format] = out
        write(os.path.join(saved, "colours." + format), out)
    folder = run.folder(None)
    run_import(run, folder, [os.path.join(saved, "colours.gpl")])
    # An unnamed colour comes back named by its hex.
    unnamed = [colour["rgb"] for colour in colours if not colour["description"]]
    check("a saved colour without a description", len(unnamed), 1)
    numbers = b"%3d %3d %3d" % unnamed[0]
    check("gpl, import, gpl", run.vgamix(["export", "gpl", "COLORS.TXT"], folder)[1],
          exports["gpl"].replace(numbers + b"\n", numbers + b"\t#%02x%02x%02x\n" % unnamed[0]))
    levels = [(colour["blue"], colour["green"], colour["red"]) for colour in colours]
    for format in ["pal", "hex", "json", "log"]:
        folder = run.folder(None)
        source = os.path.join(saved, "COLORS.TXT" if format == "log" else "colours." + format)
        run_import(run, folder, [source])
        back = parse_log(read(os.path.join(folder, "COLORS.TXT")))
        check(f"{format}: levels", [(colour["blue"], colour["green"], colour["red"]) for colour in back], levels)
        if format in ["json", "log"]:
            check(f"{format}: descriptions", [colour["description"] for colour in back],
                  [colour["description"] or "#%02x%02x%02x" % colour["rgb"] for colour in colours])
    generator = random.Random(7)
    originals = [tuple(generator.randrange(256) for _ in range(3)) for _ in range(300)] + [
        (value, value, value) for value in range(256)]
    folder = run.folder(None)
    write(os.path.join(folder, "any.gpl"),
          b"GIMP Palette\n" + b"".join(b"%d %d %d\n" % colour for colour in originals))
    run_import(run, folder, ["any.gpl"])
    lines = run.vgamix(["export", "gpl", "COLORS.TXT"], folder)[1].split(b"\n")[3:-1]
    for original, line in zip(originals, lines):
        back = tuple(int(value) for value in line.split(b"\t")[0].split())
        if max(abs(a - b) for a, b in zip(original, back)) > 2:
            raise Failure(f"{original} exported back as {back}")
    check("colours exported back", len(lines), len(originals))


@case
def log_kept_whole(run):
    """The import adds after the log's last whole record (a save cut short after it is
    cut off), never writes into what is not a colour log, and the next start of the
    mixer carries the imported records into COLORS.BAK."""
    shades = os.path.join(FIXTURES, "shades.gpl")
    records, _ = expected(PALETTES["shades.gpl"])
    cut = EARLIER + record("never finished", 1, 2, 3)[:70]
    folder = run.folder(cut)
    run_import(run, folder, [shades])
    check("after a save cut short", read(os.path.join(folder, "COLORS.TXT")), EARLIER + records)
    subprocess.run([run.options.headless, "--dir", folder, "End"], check=True, stdin=subprocess.DEVNULL,
                   capture_output=True, timeout=WAIT)
    check("COLORS.BAK after the next start", read(os.path.join(folder, "COLORS.BAK")), EARLIER + records)
    for log, name in [(b"'\r\nnotes\r\n", "a hand-edited file"), (b"GIMP Palette\n", "another file")]:
        folder = run.folder(log)
        status, out, err = run.vgamix(["import", shades], folder)
        check(f"into {name}", (status, out, err), (1, b"", b"vgamix: COLORS.TXT is not a colour log\n"))
        check(f"{name} is left alone", read(os.path.join(folder, "COLORS.TXT")), log)
    folder = run.folder(b"'")
    run_import(run, folder, [shades])
    check("after a first line cut short", read(os.path.join(folder, "COLORS.TXT")), EMPTY_LOG + records)


@case
def killed_during_import(run):
    """A kill at any moment of an import of many colours leaves the records from
    before whole, then imported records whole (perhaps the start of one more, which
    the next start and the next import cut off); nothing is lost."""
    generator = random.Random(11)
    colours = [(tuple(generator.randrange(256) for _ in range(3)), "colour %d" % i) for i in range(20000)]
    records, _ = expected(colours)
    each = [expected([colour])[0] for colour in colours]
    ends = {0}
    for one in each:
        ends.add(max(ends) + len(one))
    shades, _ = expected(PALETTES["shades.gpl"])
    folder = run.folder(None)
    palette = os.path.join(folder, "big.gpl")
    write(palette, b"GIMP Palette\n" + b"".join(b"%d %d %d\t%s\n" % (rgb + (name.encode(),))
                                                 for rgb, name in colours))
    start = time.monotonic()
    run_import(run, run.folder(), [palette])
    whole = time.monotonic() - start
    left = {"none": 0, "part": 0, "all": 0}
    for step in range(12):
        delay = whole * step / 10
        folder = run.folder()
        process = subprocess.Popen([run.options.vgamix, "import", palette], cwd=folder, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(delay)
        process.send_signal(signal.SIGKILL)
        process.wait()
        log = read(os.path.join(folder, "COLORS.TXT"))
        added = log[len(EARLIER):]
        if not log.startswith(EARLIER) or not records.startswith(added):
            raise Failure(f"killed after {delay:.3f} s: COLORS.TXT ends {log[-300:]!r}")
        left["none" if not added else "all" if added == records else "part"] += 1
        # The next import, and the next start, keep the whole records and no more.
        run_import(run, folder, [os.path.join(FIXTURES, "shades.gpl")])
        after = read(os.path.join(folder, "COLORS.TXT"))
        kept = after[len(EARLIER):len(after) - len(shades)]
        if not after.startswith(EARLIER) or not after.endswith(shades) or not records.startswith(kept) or \
                len(kept) not in ends or len(added) - len(kept) >= max(len(one) for one in each):
            raise Failure(f"the import after a kill at {delay:.3f} s left {after[-400:]!r}")
        subprocess.run([run.options.headless, "--dir", folder, "End"], check=True, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=WAIT)
        check("COLORS.BAK after the next start", read(os.path.join(folder, "COLORS.BAK")), after)
    print(f"import of {len(colours)} colours took {whole:.3f} s; of the killed runs, "
          + ", ".join(f"{count} left {what} of the records" for what, count in left.items()))


def add_arguments(parser):
    parser.add_argument("--vgamix")
    parser.add_argument("--headless")


if __name__ == "__main__":
    sys.exit(main(CASES, add_arguments, ImportRun))
