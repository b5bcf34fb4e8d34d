"""What every home's `export` is tested with: the logs, the bytes each format must give
for them, and the broken logs with the line each must be reported at.

The saved log (tests/data/export/saved.txt) is what the mixer writes for SAVE_WORDS;
the expected outputs beside it are named colours.<format> (colours.h for c), and those
of a log without records empty.<format>.
"""

import os
import re

DATA = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "export"))
SAVED_LOG = os.path.join(DATA, "saved.txt")
FORMATS = ["gpl", "hex", "pal", "c", "json", "bas", "asm", "pas", "dac", "png"]
# What a person calls each, as the usage and the page name them.
TITLES = {"gpl": "GIMP palette", "hex": "hex list", "pal": "JASC-PAL palette", "c": "C header", "json": "JSON",
          "bas": "BASIC program", "asm": "NASM include file", "pas": "Pascal unit", "dac": "raw DAC palette",
          "png": "PNG palette strip"}
# Binary formats, refused on a terminal.
BINARY = ["dac", "png"]
# A PNG of no colours would have no pixels: refused, status 1.
NO_EMPTY_PNG = b"vgamix: no colour is saved: a PNG strip needs one colour at least\n"
EMPTY_LOG = b"'\r\n"

# Each save: the keys that set the levels first, then the typed description.
SAVES = [
    ("", "Caf\u00e9 cr\u00e8me, br\u00fbl\u00e9e \u00e0 la fran\u00e7aise"),
    ("Up", "\u2554\u2550\u2550\u2557 box \u2551 drawing \u255a\u2550\u2550\u255d \u2591\u2592\u2593\u2588"),
    ("Right Up", "end */ and /* start, a*/b/*c**/ /*/"),
    ("Right Down", 'say "hello", it\'s'),
    ("Left Down", "C:\\DOS\\GAMES\\ ends with \\"),
    ("Down", "ABCDEFGHIJ" * 6),
    ("Down", "\u2550" * 70),  # cut to 60 by the line entry
    ("Down", ""),
    ("Home Up Right " + "Down " * 23 + "Right Up", "black"),
    ("Home Right " + "Up " * 40, "white?? and a trigraph ??/"),
    # Levels 12, 13 and 50 are among those where rounding and bit replication differ.
    ("Home " + "Down " * 50 + "Right " + "Up " * 27 + "Right " + "Down " * 51, "   indented, trailing   "),
    ("Down", "\u03b1\u00df\u0393 \u2264 \u2265 \u00b1 \u00f7 \u00b0 \u03c0 \u03a3 \u00a0nbsp"),
]


def save_words():
    """The vgamix-headless words that make the saved log."""
    words = []
    for keys, description in SAVES:
        words += keys.split()
        words += ["Insert"] + (["type:" + description] if description else []) + ["Return"]
    return words + ["End"]


def level_8bit(level):
    return (level * 255 + 31) // 63


RECORD = re.compile(rb"'  DESCRIPTION: (.{60})\r\n"
                    rb"'  BLUE = +(\d+) +GREEN = +(\d+) +RED = +(\d+) \r\n"
                    rb"'  PALETTE <attribute>, +(\d+) \r\n'\r\n", re.S)


def parse_log(data):
    """The log's colours as dicts, read with Python's own means."""
    assert data.startswith(b"'\r\n"), data[:10]
    colours = []
    position = 3
    while position < len(data):
        match = RECORD.match(data, position)
        assert match, data[position:position + 80]
        description = match.group(1).decode("cp437").rstrip(" ")
        blue, green, red, value = (int(match.group(i)) for i in range(2, 6))
        colours.append({"description": description, "blue": blue, "green": green, "red": red,
                        "palette": value, "rgb": (level_8bit(red), level_8bit(green), level_8bit(blue))})
        position = match.end()
    return colours


def read(path):
    with open(path, "rb") as file:
        return file.read()


def download_name(format):
    """What a download of the format is called: a Pascal unit's file is named as the unit."""
    return {"c": "colours.h", "pas": "vgacolrs.pas"}.get(format, "colours." + format)


def expected(stem, format):
    return read(os.path.join(DATA, f"{stem}.{'h' if format == 'c' else format}"))


def record(description, blue, green, red, value=None):
    value = 65536 * blue + 256 * green + red if value is None else value
    return (b"'  DESCRIPTION: " + description.ljust(60).encode("cp437") + b"\r\n" +
            b"'  BLUE = %3d    GREEN = %3d    RED = %3d \r\n" % (blue, green, red) +
            b"'  PALETTE <attribute>, %8d \r\n'\r\n" % value)


def broken_logs():
    """The broken logs (tests/data/export/broken/), each with the line reported and
    what is said of it."""
    with open(os.path.join(DATA, "broken.tsv"), encoding="utf-8") as table:
        for row in table:
            name, line, what = row.rstrip("\n").split("\t")
            yield name, read(os.path.join(DATA, "broken", name)), int(line), what


# The usage that an unknown format gets, on standard error with status 2.
EXPORT_USAGE = (b"Usage: vgamix export FORMAT [FILE...]\n"
                b"Writes the colours saved in the colour logs FILE... (by default COLORS.BAK,\n"
                b"then COLORS.TXT), oldest first, to standard output as FORMAT:\n"
                b"  gpl     GIMP palette\n"
                b"  hex     hex list\n"
                b"  pal     JASC-PAL palette\n"
                b"  c       C header\n"
                b"  json    JSON\n"
                b"  bas     BASIC program\n"
                b"  asm     NASM include file\n"
                b"  pas     Pascal unit\n"
                b"  dac     raw DAC palette\n"
                b"  png     PNG palette strip\n")


class Mismatch(Exception):
    pass


def command_cases(export, folder, logs_folder_name):
    """Runs the command-line cases through `export(arguments, cwd, output)`, which
    returns (status, standard output, standard error) of `vgamix export ARGUMENTS` in
    `cwd`, with standard output going to the file `output` when it is given (and then
    b"" for it).
    `logs_folder_name(path)` gives the name that program knows a file of `folder` by.
    Returns the list of what went wrong."""
    failures = []

    def expect(arguments, cwd, status, stdout, stderr, reason_follows=False, output=None):
        """`reason_follows`: standard error is `stderr`, the home's reason, then LF."""
        got = export(arguments, cwd, output)
        error_ok = (got[2].startswith(stderr) and got[2].endswith(b"\n") and len(got[2]) > len(stderr) + 1
                    and got[2].count(b"\n") == 1) if reason_follows else got[2] == stderr
        if got[:2] != (status, stdout) or not error_ok:
            failures.append(f"export {' '.join(arguments)}: status {got[0]}, standard output {got[1][:200]!r}, "
                            f"standard error {got[2]!r}; expected status {status}, {stdout[:200]!r}, {stderr!r}")

    def write(name, data):
        with open(os.path.join(folder, name), "wb") as file:
            file.write(data)

    saved = read(SAVED_LOG)
    write("saved.txt", saved)
    write("empty.txt", EMPTY_LOG)
    for format in FORMATS:
        expect([format, logs_folder_name("saved.txt")], folder, 0, expected("colours", format), b"")
        if format == "png":
            expect([format, logs_folder_name("empty.txt")], folder, 1, b"", NO_EMPTY_PNG)
        else:
            expect([format, logs_folder_name("empty.txt")], folder, 0, expected("empty", format), b"")

    # By default COLORS.BAK, then COLORS.TXT: every earlier run, then the last.
    for name, files, stdout in [
            ("defaults", {"COLORS.BAK": b"'\r\n" + record("older", 0, 0, 63), "COLORS.TXT": b"'\r\n" + record("first", 1, 2, 3)},
             b"ff0000\n0c0804\n"),
            ("only_txt", {"COLORS.TXT": saved}, expected("colours", "hex")),
            ("only_bak", {"COLORS.BAK": saved}, expected("colours", "hex")),
            ("empty_txt", {"COLORS.BAK": b"'\r\n" + record("first", 1, 2, 3), "COLORS.TXT": EMPTY_LOG}, b"0c0804\n")]:
        here = os.path.join(folder, name)
        os.mkdir(here)
        for file_name, data in files.items():
            with open(os.path.join(here, file_name), "wb") as file:
                file.write(data)
        expect(["hex"], here, 0, stdout, b"")

    # Two named logs are read in the order given.
    write("first.txt", b"'\r\n" + record("older", 0, 0, 63))
    expect(["hex", logs_folder_name("first.txt"), logs_folder_name("saved.txt")], folder, 0,
           b"ff0000\n" + expected("colours", "hex"), b"")

    # Nothing to read in a folder without logs; a missing named log.
    nothing = os.path.join(folder, "nothing")
    os.mkdir(nothing)
    expect(["gpl"], nothing, 1, b"", b"vgamix: COLORS.TXT:1: cannot be read: ", reason_follows=True)
    missing = logs_folder_name("missing.txt")
    expect(["json", logs_folder_name("saved.txt"), missing], folder, 1, b"",
           f"vgamix: {missing}:1: cannot be read: ".encode(), reason_follows=True)
    for name, data, line, what in broken_logs():
        write(name, data)
        shown = logs_folder_name(name)
        # Standing after a good log: nothing of that log reaches the output either.
        expect(["pal", logs_folder_name("saved.txt"), shown], folder, 1, b"",
               f"vgamix: {shown}:{line}: {what}\n".encode())

    # A full disk under standard output: the reason, and status 1.
    with open("/dev/full", "wb") as full:
        expect(["json", logs_folder_name("saved.txt")], folder, 1, b"", b"vgamix: standard output: ",
               reason_follows=True, output=full)

    for arguments in [[], ["bmp"], ["GPL"], ["--gpl"], [""]]:
        expect(arguments, folder, 2, b"", EXPORT_USAGE)
    expect(["--help"], folder, 0, EXPORT_USAGE, b"")
    return failures
