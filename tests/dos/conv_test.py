#!/usr/bin/python3
"""VGACONV.COM in DOSBox: export and import as DOS users run them, with 8.3 names,
output redirected by the shell and errorlevels tested by a batch file. The programs
lie in C:\BIN, on the PATH, as the zip puts them, and run in another folder: VGACONV
finds VGAEXP.COM, which it exports with, beside itself. What they write is compared
byte for byte with what the desktop's `vgamix export` and `vgamix import` write for
the same files (its listing with DOS's line ends).

    conv_test.py --conv VGACONV.COM --exporter VGAEXP.COM --vgamix P --work DIR CASE
    conv_test.py --list
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import dosbox  # noqa: E402
from cases import Cases, Failure, main  # noqa: E402
from export_cases import SAVED_LOG, read  # noqa: E402

WAIT = 60
FIXTURES = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "import"))

CASES = Cases()
case = CASES


def errorlevel_lines(command, name):
    """The command, then its errorlevel written to the file `name`."""
    label = name.split(".")[0]
    lines = [command]
    for level in (3, 2, 1):
        lines.append("if errorlevel %d goto %s%d" % (level, label, level))
    lines += ["echo 0 > " + name, "goto %sx" % label]
    for level in (1, 2, 3):
        lines += [":%s%d" % (label, level), "echo %d > %s" % (level, name), "goto %sx" % label]
    return lines + [":%sx" % label]


def desktop(options, words, folder):
    result = subprocess.run([options.vgamix] + words, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=WAIT, env={key: value for key, value in os.environ.items() if key != "DISPLAY"})
    return result.returncode, result.stdout


def formats(options):
    """The formats as the desktop's export lists them."""
    usage = subprocess.run([options.vgamix, "export", "--help"], capture_output=True, timeout=WAIT).stdout
    return [line.split()[0].decode() for line in usage.splitlines() if line.startswith(b"  ")]


def palettes(folder):
    """The palettes to import, under 8.3 names."""
    from PIL import Image
    for source, name in [("sunset.gpl", "SUNSET.GPL"), ("pastel.pal", "PASTEL.PAL"), ("lospec.hex", "LOSPEC.HEX"),
                         ("paintnet.txt", "PNET.TXT"), ("shades.gpl", "SHADES.GPL")]:
        shutil.copy(os.path.join(FIXTURES, source), os.path.join(folder, name))
    indexed = Image.new("P", (4, 1))
    indexed.putpalette([10, 20, 30, 250, 128, 5, 0, 0, 0, 255, 255, 255])
    indexed.putdata([0, 1, 2, 3])
    indexed.save(os.path.join(folder, "INDEXED.PNG"))
    Image.new("RGB", (2, 2), (1, 2, 3)).save(os.path.join(folder, "RGB.PNG"))
    shutil.copy(SAVED_LOG, os.path.join(folder, "LOG.TXT"))
    with open(os.path.join(folder, "BAD.GPL"), "wb") as file:
        file.write(b"GIMP Palette\n1 2 3\n1 2\n")
    with open(os.path.join(folder, "NOTES.DOC"), "wb") as file:
        file.write(b"shopping list\n")


# The imports, in order: the words after VGACONV, the errorlevel file, the errorlevel.
IMPORTS = [
    ("IMPORT SUNSET.GPL PASTEL.PAL LOSPEC.HEX PNET.TXT INDEXED.PNG COLOURS.JSN LOG.TXT > IMPORT.OUT", "IMP.ERR", 0),
    ("IMPORT --dry-run SHADES.GPL > DRY.OUT", "DRY.ERR", 0),
    ("import SHADES.GPL BAD.GPL", "BAD.ERR", 1),
    # An image without a palette is more than a .COM holds the memory to decode.
    ("IMPORT SHADES.GPL RGB.PNG", "RGB.ERR", 1),
    ("IMPORT NOTES.DOC", "TYPE.ERR", 2),
    ("IMPORT MISSING.GPL", "MISS.ERR", 1),
    ("IMPORT", "NONE.ERR", 2),
    ("EXPORT XYZ", "FORMAT.ERR", 2),
    ("", "BARE.ERR", 2),
    ("/? > HELP.OUT", "HELP.ERR", 0),
    ("EXPORT GPL > DEFAULT.OUT", "DEF.ERR", 0),
    # Binary formats are not written to the console.
    ("EXPORT DAC LOG.TXT", "DACTTY.ERR", 2),
    ("export png LOG.TXT", "PNGTTY.ERR", 2),
]

# The exporter typed by itself, and VGACONV without it beside: the words after
# VGACONV or VGAEXP, the output, and the errorlevel (what the output holds is checked
# below).
EXPORTER_RUNS = [
    ("C:\\BIN\\VGAEXP BAS LOG.TXT > DIRECT.OUT", "DIRECT.ERR", 0),
    ("C:\\LONE\\VGACONV EXPORT GPL LOG.TXT > LONE.OUT", "LONE.ERR", 1),
]


@case
def export_and_import(run):
    """Every format of a saved log, the imports of every type but images without a
    palette, the faults and the usage: the same bytes and statuses as the desktop."""
    options = run
    os.makedirs(options.work, exist_ok=True)
    root = tempfile.mkdtemp(prefix="vgamix-conv-", dir=options.work)
    folder = os.path.join(root, "WORK")
    reference = tempfile.mkdtemp(prefix="vgamix-conv-desktop-", dir=options.work)
    try:
        for place in ("BIN", "LONE", "WORK"):
            os.mkdir(os.path.join(root, place))
        shutil.copy(options.conv, os.path.join(root, "BIN", "VGACONV.COM"))
        shutil.copy(options.exporter, os.path.join(root, "BIN", "VGAEXP.COM"))
        shutil.copy(options.conv, os.path.join(root, "LONE", "VGACONV.COM"))
        palettes(folder)
        palettes(reference)
        status, json = desktop(options, ["export", "json", "LOG.TXT"], reference)
        for place in (folder, reference):
            with open(os.path.join(place, "COLOURS.JSN"), "wb") as file:
                file.write(json)
        lines = []
        names = formats(options)
        for number, format in enumerate(names):
            lines += errorlevel_lines("VGACONV EXPORT %s LOG.TXT > E%d.OUT" % (format.upper(), number),
                                      "E%d.ERR" % number)
        for words, name, _ in IMPORTS:
            lines += errorlevel_lines(("VGACONV " + words).strip(), name)
        for words, name, _ in EXPORTER_RUNS:
            lines += errorlevel_lines(words, name)
        # A batch file of its own: DOSBox's AUTOEXEC.BAT holds only some 4 KiB.
        with open(os.path.join(folder, "RUN.BAT"), "wb") as batch:
            batch.write("".join(line + "\r\n" for line in ["@echo off"] + lines).encode())
        box = dosbox.DosBox(root, ["set PATH=C:\\BIN;Z:\\", "cd WORK", "call RUN.BAT"])
        try:
            if box.wait_for_exit(120) is None:
                raise Failure("DOSBox did not end")
        finally:
            box.close()
        failures = []

        def expect(name, wanted):
            path = os.path.join(folder, name)
            got = read(path) if os.path.exists(path) else None
            if name.endswith(".ERR") and got is not None:
                got = got.strip()
            if got != wanted:
                failures.append(f"{name}: {got!r:.400}, expected {wanted!r:.400}")

        for number, format in enumerate(names):
            status, out = desktop(options, ["export", format, "LOG.TXT"], reference)
            expect("E%d.OUT" % number, out)
            expect("E%d.ERR" % number, b"%d" % status)
        for words, name, level in IMPORTS + EXPORTER_RUNS:
            expect(name, b"%d" % level)
        expect("DIRECT.OUT", desktop(options, ["export", "bas", "LOG.TXT"], reference)[1])
        expect("LONE.OUT", b"")
        _, out = desktop(options, ["import"] + IMPORTS[0][0].split(">")[0].split()[1:], reference)
        expect("IMPORT.OUT", out.replace(b"\n", b"\r\n"))
        expect("COLORS.TXT", read(os.path.join(reference, "COLORS.TXT")))
        _, out = desktop(options, ["import", "--dry-run", "SHADES.GPL"], reference)
        expect("DRY.OUT", out.replace(b"\n", b"\r\n"))
        _, out = desktop(options, ["export", "gpl"], reference)
        expect("DEFAULT.OUT", out)
        help_text = read(os.path.join(folder, "HELP.OUT")) if os.path.exists(os.path.join(folder, "HELP.OUT")) else b""
        if not help_text.startswith(b"VGACONV ") or b"VGACONV IMPORT" not in help_text or \
                help_text.count(b"\n") != help_text.count(b"\r\n"):
            failures.append(f"VGACONV /? printed {help_text!r:.300}")
        return failures
    finally:
        shutil.rmtree(root, ignore_errors=True)
        shutil.rmtree(reference, ignore_errors=True)


CELL_HEIGHT = 16
TEXT_MODE_SIZES = {(640, 400), (720, 400)}


def rows_complaint(image, rows):
    """None when the screen's first `rows` rows of text are the same pixels as the
    `rows` below them."""
    if image.size not in TEXT_MODE_SIZES:
        return "the screen is %dx%d, not text mode" % image.size
    rgb = image.convert("RGB")
    width = image.size[0]
    shown = rgb.crop((0, 0, width, rows * CELL_HEIGHT)).tobytes()
    wanted = rgb.crop((0, rows * CELL_HEIGHT, width, 2 * rows * CELL_HEIGHT)).tobytes()
    if len(set(shown)) < 2:
        return "the first row is empty"
    return None if shown == wanted else "the messages are not the lines that TYPE shows below them"


@case
def messages(run):
    """On the screen, standard error: VGACONV without VGAEXP.COM beside it names the
    file and where it belongs; a binary format for the console gets the desktop's
    words, in DOS's line ends, from the exporter. Each is compared, pixel for pixel,
    with the expected lines that TYPE shows below it."""
    options = run
    os.makedirs(options.work, exist_ok=True)
    root = tempfile.mkdtemp(prefix="vgamix-conv-messages-", dir=options.work)
    try:
        for place in ("BIN", "LONE"):
            os.mkdir(os.path.join(root, place))
        shutil.copy(options.conv, os.path.join(root, "BIN", "VGACONV.COM"))
        shutil.copy(options.exporter, os.path.join(root, "BIN", "VGAEXP.COM"))
        shutil.copy(options.conv, os.path.join(root, "LONE", "VGACONV.COM"))
        shutil.copy(SAVED_LOG, os.path.join(root, "LOG.TXT"))
        # The desktop's message, with its standard output a terminal.
        terminal, console = os.openpty()
        try:
            refused = subprocess.run([options.vgamix, "export", "dac", "LOG.TXT"], cwd=root, stdout=console,
                                     stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=WAIT)
        finally:
            os.close(terminal)
            os.close(console)
        if refused.returncode != 2 or refused.stderr.count(b"\n") != 2:
            raise Failure(f"vgamix export dac to a terminal: {refused.returncode}, {refused.stderr!r}")
        expected = b"vgamix: C:\\LONE\\VGAEXP.COM: file not found; it must be beside VGACONV.COM\r\n" \
            + refused.stderr.replace(b"\n", b"\r\n")
        with open(os.path.join(root, "EXPECT.TXT"), "wb") as file:
            file.write(expected)
        box = dosbox.DosBox(root, ["cls", "LONE\\VGACONV EXPORT GPL LOG.TXT > NUL",
                                   "BIN\\VGACONV EXPORT DAC LOG.TXT", "type EXPECT.TXT", "pause"])
        try:
            # DOSBox's own banner has rows that repeat: a screen counts once it stays.
            # A line of 80 characters fills its row, and its line end begins one more.
            rows = sum(len(line) // 80 + 1 for line in expected.split(b"\r\n")[:-1])
            deadline = time.monotonic() + WAIT
            while True:
                complaint = box.wait_until_shown(lambda image: rows_complaint(image, rows))
                time.sleep(1.5)
                image = box.window_image()
                if complaint is None:
                    complaint = "no picture of the window" if image is None else rows_complaint(image, rows)
                if complaint is None or time.monotonic() > deadline:
                    break
            box.continue_pause()
            if box.wait_for_exit() is None:
                raise Failure("DOSBox did not end")
        finally:
            box.close()
        return [complaint] if complaint else []
    finally:
        shutil.rmtree(root, ignore_errors=True)


def add_arguments(parser):
    parser.add_argument("--conv")
    parser.add_argument("--exporter")
    parser.add_argument("--vgamix")


if __name__ == "__main__":
    sys.exit(main(CASES, add_arguments))
