"""VGAMIX.COM in DOSBox against the in-memory render of vgamix-headless.

usage: dos_test.py --com VGAMIX.COM --fontdump FONTDUMP.COM --headless PROGRAM
                   --font PSF --work DIR [--version X.Y.Z] CASE        (or --list)

Each case presses real keys in DOSBox, compares the Ctrl+F5 capture with the headless
render of the same keys (the attribute at every pixel, the 6-bit levels of every palette
entry), then ends the program and compares COLORS.TXT, the exit code and the text mode.
The case command_line runs VGAMIX /? and VGAMIX with a wrong argument instead.
The case rom_font runs first: it dumps the BIOS font that VGAMIX.COM draws with, so that
cells holding a glyph in which it differs from console-data's font are checked against
the BIOS glyph instead.
"""

import argparse
import dataclasses
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import typing

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox  # noqa: E402

from PIL import Image  # noqa: E402

WIDTH, HEIGHT = 640, 480
CELL_WIDTH, CELL_HEIGHT = 8, 16
TEXT_MODE_SIZES = {(640, 400), (720, 400)}
# DOSBox reports a directory in the way of a new file as "file not found" (DOS itself
# says access denied); the message carries whatever reason DOS gives.
FAILURE_MESSAGE = "vgamix: cannot create COLORS.TXT: file not found"
TEXT_ROWS = (1, 30)  # the only rows the mixer writes text on
OLDER_BACKUP = b"an older backup\r\n"
# Red, green and blue of attributes 0 to 15 after a mode set, as the VGA BIOS loads them.
DEFAULT_LEVELS = [
    (0, 0, 0), (0, 0, 42), (0, 42, 0), (0, 42, 42), (42, 0, 0), (42, 0, 42), (42, 21, 0), (42, 42, 42),
    (21, 21, 21), (21, 21, 63), (21, 63, 21), (21, 63, 63), (63, 21, 21), (63, 21, 63), (63, 63, 21),
    (63, 63, 63),
]
PREVIEW_ATTRIBUTE = 13  # the one entry the keys change
ROM_FONT_NAME = "ROMFONT.BIN"

AUTOEXEC = [
    "PROBE.COM",
    "ren PROBE.BIN BEFORE.BIN",
    "VGAMIX.COM",
    "if errorlevel 2 goto high",
    "if errorlevel 1 goto one",
    "echo 0 > EXIT.TXT",
    "goto done",
    ":one",
    "echo 1 > EXIT.TXT",
    "goto done",
    ":high",
    "echo 2 or more > EXIT.TXT",
    ":done",
    "PROBE.COM",
]


@dataclasses.dataclass
class Case:
    name: str
    keys: str  # headless words
    finish: str = "End"  # the words that end the run
    dos_keys: typing.Optional[str] = None  # the keys sent to DOSBox, when not the same words
    earlier_log: typing.Optional[bytes] = None  # COLORS.TXT before the run
    log_is_directory: bool = False  # a directory stands where COLORS.TXT goes
    expected_backup: typing.Optional[bytes] = None  # COLORS.BAK afterwards
    backup_untouched: bool = False  # COLORS.BAK afterwards is the one seeded
    check_log_before_end: bool = False  # the log on the disk before End
    fails: bool = False  # the run ends with the failure message

    def key_words(self):
        return self.keys.split()

    def dos_words(self):
        return (self.keys if self.dos_keys is None else self.dos_keys).split()

    def finish_words(self):
        return self.finish.split()


RECORD_LOG = (b"'\r\n'  DESCRIPTION: Old" + b" " * 57 + b"\r\n'  BLUE =  63    GREEN =  23    RED =  63 \r\n"
              b"'  PALETTE <attribute>,  4134719 \r\n'\r\n")

CASES = [
    # The key sequences of the desktop's reference screens.
    Case("startup", ""),
    Case("green_down", "Right Down Down Down"),
    Case("red_wrapped", "Left Up Up Right Right Up"),
    Case("after_home", "Up Up Right Down Home"),
    Case("prompt_typing", 'Up Insert type:Sunset,_"orange"', finish="Return End"),
    Case("after_save", "Up Up Insert type:Sky Return Right", check_log_before_end=True),
    # Line entry: Backspace, the 60-character limit, keys that the entry does not take.
    Case("line_entry", "Down Insert type:abcd BackSpace BackSpace type:X Escape Tab Up "
         "type:0123456789012345678901234567890123456789012345678901234567890123456789 Return",
         check_log_before_end=True),
    # Ctrl+C and Ctrl+Break are ignored, in the loop and in the line entry alike.
    Case("break_ignored", "Up Up Insert type:ab type:c Return",
         dos_keys="Up ctrl+Pause ctrl+c Up Insert type:ab ctrl+c ctrl+Pause type:c Return"),
    # A restart keeps a log with records as COLORS.BAK, replacing an older backup...
    Case("backup_made", "Insert type:New Return", earlier_log=RECORD_LOG, expected_backup=RECORD_LOG),
    # ...but a log without records is simply emptied.
    Case("no_backup_of_empty_log", "", earlier_log=b"'\r\n", backup_untouched=True),
    # A log that cannot be created: back to the text mode, the reason, exit code 1.
    Case("create_fails", "", log_is_directory=True, fails=True),
]


def six_bit_palette_of_headless(image):
    """The headless PNG holds (v * 255 + 31) / 63; give back v."""
    raw = image.getpalette()[:48]
    levels = [(value * 63 + 127) // 255 for value in raw]
    assert all((v * 255 + 31) // 63 == value for v, value in zip(levels, raw)), "not 6-bit levels"
    return levels


def six_bit_palette_of_dosbox(image):
    """DOSBox shows a level v as (v << 2) | (v >> 4); give back v."""
    raw = image.getpalette()[:48]
    levels = [value >> 2 for value in raw]
    bad = [value for v, value in zip(levels, raw) if ((v << 2) | (v >> 4)) != value]
    assert not bad, "DOSBox palette values that are no 6-bit level: %s" % bad
    return levels


def psf_glyphs(path):
    """The 256 glyphs of a PSF1 font, 16 row bytes each."""
    with gzip.open(path, "rb") if path.endswith(".gz") else open(path, "rb") as file:
        data = file.read()
    if data[:2] != b"\x36\x04" or data[3] != 16:
        raise RuntimeError("%s is not an 8 x 16 PSF1 font" % path)
    return [data[4 + 16 * i:4 + 16 * (i + 1)] for i in range(256)]


def rom_glyphs(path):
    with open(path, "rb") as file:
        data = file.read()
    if len(data) != 256 * 16:
        raise RuntimeError("%s holds %d bytes, not a 256-glyph 8 x 16 font" % (path, len(data)))
    return [data[16 * i:16 * (i + 1)] for i in range(256)]


def different_glyphs(console, rom):
    return [code for code in range(256) if console[code] != rom[code]]


def cell_of(image, row, column):
    """A text cell as (bits of its 16 lines, the one colour of its set pixels or None)."""
    pixels = image.load()
    lines = []
    colours = set()
    for y in range((row - 1) * CELL_HEIGHT, row * CELL_HEIGHT):
        bits = 0
        for x in range((column - 1) * CELL_WIDTH, column * CELL_WIDTH):
            value = pixels[x, y]
            bits = bits << 1 | (value != 0)
            if value != 0:
                colours.add(value)
        lines.append(bits)
    return bytes(lines), (colours.pop() if len(colours) == 1 else None)


def glyph_cells(reference, fonts):
    """The text cells of the reference that show a glyph in which the two fonts differ:
    {(row, column): (code, colour)}. Those cells must show the BIOS glyph instead."""
    console, rom, codes = fonts
    cells = {}
    for row in TEXT_ROWS:
        for column in range(1, 81):
            bits, colour = cell_of(reference, row, column)
            for code in codes:
                if colour is not None and bits == console[code]:
                    cells[(row, column)] = (code, colour)
    return cells


def screen_complaint(capture, reference, fonts):
    if capture.size != (WIDTH, HEIGHT) or capture.mode != "P":
        return "capture is %s %s, not a 640 x 480 palettised screen" % (capture.size, capture.mode)
    # Every entry but the preview's has its default colour; the preview's follows the
    # keys as the headless render worked them out.
    headless_levels = six_bit_palette_of_headless(reference)
    got = six_bit_palette_of_dosbox(capture)
    for entry in range(16):
        want = list(DEFAULT_LEVELS[entry])
        if entry == PREVIEW_ATTRIBUTE:
            want = headless_levels[entry * 3:entry * 3 + 3]
        if got[entry * 3:entry * 3 + 3] != want:
            return "palette entry %d is %s (6-bit RGB), expected %s" % (entry, got[entry * 3:entry * 3 + 3], want)
    got_pixels = capture.tobytes()
    want_pixels = reference.tobytes()
    if got_pixels == want_pixels:
        return None
    glyphs = glyph_cells(reference, fonts)
    for (row, column), (code, colour) in glyphs.items():
        if cell_of(capture, row, column) != (fonts[1][code], colour):
            return "row %d column %d does not show BIOS glyph %d in attribute %d" % (row, column, code, colour)
    differences = 0
    first = None
    for index, (a, b) in enumerate(zip(got_pixels, want_pixels)):
        if a == b:
            continue
        x, y = index % WIDTH, index // WIDTH
        if (y // CELL_HEIGHT + 1, x // CELL_WIDTH + 1) in glyphs:
            continue
        differences += 1
        if first is None:
            first = "pixel %d,%d is attribute %d, expected %d" % (x, y, a, b)
    if differences == 0:
        return None
    return "%d pixels differ; first: %s" % (differences, first)


def headless(program, folder, words, png=None):
    command = [program, "--dir", folder]
    if png:
        command += ["--png", png]
    result = subprocess.run(command + words, capture_output=True, text=True, timeout=60)
    return result


def xdotool_keys(box, words):
    """Sends headless key words (and a few DOS-only chords) through DOSBox's keyboard."""
    for word in words:
        if word.startswith("type:"):
            box.type(word[5:])
        else:
            box.keys(word)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def run_font_dump(options):
    """Dumps the BIOS font in DOSBox into the work folder and names the differing glyphs."""
    folder = tempfile.mkdtemp(prefix="vgamix-dos-font-")
    try:
        shutil.copy(options.fontdump, os.path.join(folder, "FONTDUMP.COM"))
        box = dosbox.DosBox(folder, ["FONTDUMP.COM"])
        try:
            if box.wait_for_exit(30) is None:
                return ["FONTDUMP.COM did not finish"]
        finally:
            box.close()
        dumped = os.path.join(folder, ROM_FONT_NAME)
        if not os.path.exists(dumped):
            return ["FONTDUMP.COM wrote no " + ROM_FONT_NAME]
        rom = rom_glyphs(dumped)
        os.makedirs(options.work, exist_ok=True)
        shutil.copy(dumped, os.path.join(options.work, ROM_FONT_NAME))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    codes = different_glyphs(psf_glyphs(options.font), rom)
    print("BIOS glyphs that differ from console-data's: %s" % (" ".join(map(str, codes)) or "none"))
    return []


def load_fonts(options):
    console = psf_glyphs(options.font)
    rom = rom_glyphs(os.path.join(options.work, ROM_FONT_NAME))
    return console, rom, different_glyphs(console, rom)


@dataclasses.dataclass
class Reference:
    """What vgamix-headless shows and writes for a case's keys."""
    startup: Image.Image
    expected: Image.Image
    log_while_running: typing.Optional[bytes]  # COLORS.TXT after the keys, before End
    log: bytes  # COLORS.TXT after End


def prepare_dos_folder(case, options, dos_folder):
    os.mkdir(dos_folder)
    shutil.copy(options.com, os.path.join(dos_folder, "VGAMIX.COM"))
    shutil.copy(os.path.join(os.path.dirname(options.com), "PROBE.COM"), dos_folder)
    if case.log_is_directory:
        os.mkdir(os.path.join(dos_folder, "COLORS.TXT"))
    elif case.earlier_log is not None:
        with open(os.path.join(dos_folder, "COLORS.TXT"), "wb") as out:
            out.write(case.earlier_log)
        with open(os.path.join(dos_folder, "COLORS.BAK"), "wb") as out:
            out.write(OLDER_BACKUP)


def render_reference(case, options, work):
    folder = os.path.join(work, "reference")
    os.mkdir(folder)
    startup_png = os.path.join(work, "startup.png")
    expected_png = os.path.join(work, "expected.png")
    log_path = os.path.join(folder, "COLORS.TXT")
    headless(options.headless, folder, [], startup_png)
    headless(options.headless, folder, case.key_words(), expected_png)
    log_while_running = read(log_path) if os.path.exists(log_path) else None
    os.remove(log_path)
    final = headless(options.headless, folder, case.key_words() + case.finish_words())
    if final.returncode != 0:
        raise RuntimeError("vgamix-headless failed: " + final.stderr)
    return Reference(Image.open(startup_png), Image.open(expected_png), log_while_running, read(log_path))


def drive_failing_run(box):
    """The message on the screen after a run that cannot start."""
    complaint = box.wait_until(text_rows_complaint)
    box.keys("space")
    return ["after the failure: " + complaint] if complaint else []


def drive_run(case, box, reference, fonts, dos_folder):
    """The screen at start-up and after the keys, the log before End, then End."""
    complaint = box.wait_until(lambda image: screen_complaint(image, reference.startup, fonts))
    if complaint:
        return ["start-up screen: " + complaint]
    failures = []
    xdotool_keys(box, case.dos_words())
    complaint = box.wait_until(lambda image: screen_complaint(image, reference.expected, fonts))
    if complaint:
        failures.append("after the keys: " + complaint)
    if case.check_log_before_end:
        # Each record is committed as soon as it is written.
        got = read(os.path.join(dos_folder, "COLORS.TXT"))
        if got != reference.log_while_running:
            failures.append("COLORS.TXT before End is %r, expected %r" % (got, reference.log_while_running))
    xdotool_keys(box, case.finish_words())
    return failures


def run_in_dosbox(case, reference, fonts, dos_folder):
    autoexec = list(AUTOEXEC)
    if case.fails:
        # The same words from the shell: the program's message must look the same.
        autoexec += ["echo " + FAILURE_MESSAGE, "pause"]
    box = dosbox.DosBox(dos_folder, autoexec)
    try:
        if case.fails:
            failures = drive_failing_run(box)
        else:
            failures = drive_run(case, box, reference, fonts, dos_folder)
        if box.wait_for_exit() is None:
            failures.append("DOSBox did not end")
    finally:
        box.close()
    return failures


def machine_complaints(dos_folder):
    """The text mode of start-up is back, and so is Ctrl+Break's vector, which belongs
    to the BIOS: DOS does not give it back at exit."""
    before, after = (os.path.join(dos_folder, name) for name in ("BEFORE.BIN", "PROBE.BIN"))
    if not (os.path.exists(before) and os.path.exists(after)):
        return ["PROBE.COM left no record before and after the run"]
    was, now = read(before), read(after)
    failures = []
    if was[12] != now[12]:
        failures.append("video mode %02Xh after the run, %02Xh before" % (now[12], was[12]))
    if was[:12] != now[:12]:
        failures.append("the interrupt vectors 1Bh, 23h, 24h are not as before the run")
    return failures


def outcome_complaints(case, reference, dos_folder):
    """The exit code, the log and the backup."""
    failures = []
    exit_path = os.path.join(dos_folder, "EXIT.TXT")
    exit_text = read(exit_path).strip().decode() if os.path.exists(exit_path) else "missing"
    want_exit = "1" if case.fails else "0"
    if exit_text != want_exit:
        failures.append("exit code %s, expected %s" % (exit_text, want_exit))
    if not case.fails:
        got_log = read(os.path.join(dos_folder, "COLORS.TXT"))
        if got_log != reference.log:
            failures.append("COLORS.TXT is %r, expected %r" % (got_log, reference.log))
    backup = os.path.join(dos_folder, "COLORS.BAK")
    if case.backup_untouched and read(backup) != OLDER_BACKUP:
        failures.append("COLORS.BAK was touched for a log without records")
    if case.expected_backup is not None and (not os.path.exists(backup) or read(backup) != case.expected_backup):
        failures.append("COLORS.BAK is not the earlier log")
    return failures


def run_case(case, options):
    fonts = load_fonts(options)
    work = tempfile.mkdtemp(prefix="vgamix-dos-test-")
    try:
        dos_folder = os.path.join(work, "dos")
        prepare_dos_folder(case, options, dos_folder)
        reference = render_reference(case, options, work)
        failures = run_in_dosbox(case, reference, fonts, dos_folder)
        failures += machine_complaints(dos_folder)
        failures += outcome_complaints(case, reference, dos_folder)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return failures


def text_rows_complaint(image, message_text=FAILURE_MESSAGE):
    """The program's message on row 1 and the shell's echo of the same text on row 2
    must be the same pixels."""
    if image.size not in TEXT_MODE_SIZES:
        return "screen is %dx%d, not text mode" % image.size
    rgb = image.convert("RGB")
    width = image.size[0]
    message = rgb.crop((0, 0, width, CELL_HEIGHT)).tobytes()
    echo = rgb.crop((0, CELL_HEIGHT, width, 2 * CELL_HEIGHT)).tobytes()
    if len(set(message)) < 2:
        return "row 1 is empty"
    if message != echo:
        return "row 1 does not show %r as the shell does on row 2" % message_text
    return None


def errorlevel_lines(command, name, label):
    """Runs a command in the batch file and writes its errorlevel to the file `name`."""
    lines = [command]
    for level in (3, 2, 1):
        lines.append("if errorlevel %d goto %s%d" % (level, label, level))
    lines += ["echo 0 > " + name, "goto %sx" % label]
    for level, text in ((1, "1"), (2, "2"), (3, "3 or more")):
        lines += [":%s%d" % (label, level), "echo %s > %s" % (text, name), "goto %sx" % label]
    return lines + [":%sx" % label]


DOS_USAGE_LINE = b"Usage: VGAMIX [/?]\r\n"


def run_command_line_case(options):
    """VGAMIX /? prints its usage in the text mode and ends with errorlevel 0; any other
    argument gives the one-line usage and errorlevel 2. Neither takes the screen,
    the vectors or COLORS.TXT."""
    failures = []
    folder = tempfile.mkdtemp(prefix="vgamix-dos-options-")
    try:
        shutil.copy(options.com, os.path.join(folder, "VGAMIX.COM"))
        shutil.copy(os.path.join(os.path.dirname(options.com), "PROBE.COM"), folder)
        with open(os.path.join(folder, "EXPECT.TXT"), "wb") as out:
            out.write(DOS_USAGE_LINE)
        autoexec = (["PROBE.COM", "ren PROBE.BIN BEFORE.BIN", "cls"]
                    + errorlevel_lines("VGAMIX.COM /? > HELP.TXT", "HELP.ERR", "h")
                    + errorlevel_lines("VGAMIX.COM /x", "BAD.ERR", "b")
                    + ["type EXPECT.TXT", "PROBE.COM", "pause"])
        box = dosbox.DosBox(folder, autoexec)
        try:
            complaint = box.wait_until(lambda image: text_rows_complaint(image, DOS_USAGE_LINE.decode().strip()))
            if complaint:
                failures.append("after VGAMIX /x: " + complaint)
            box.keys("space")
            if box.wait_for_exit() is None:
                failures.append("DOSBox did not end")
        finally:
            box.close()
        for name, want in (("HELP.ERR", "0"), ("BAD.ERR", "2")):
            path = os.path.join(folder, name)
            got = read(path).strip().decode() if os.path.exists(path) else "missing"
            if got != want:
                failures.append("%s: errorlevel %s, expected %s" % (name, got, want))
        help_path = os.path.join(folder, "HELP.TXT")
        text = read(help_path) if os.path.exists(help_path) else b""
        title = ("vgamix %s: " % options.version).encode()
        if not text.startswith(title) or b"VGAMIX /?" not in text:
            failures.append("VGAMIX /? printed %r" % text[:200])
        if not text.endswith(b"\r\n") or text.count(b"\n") != text.count(b"\r\n"):
            failures.append("VGAMIX /? does not end every line with CR LF")
        if os.path.exists(os.path.join(folder, "COLORS.TXT")):
            failures.append("COLORS.TXT was created")
        before, after = (os.path.join(folder, name) for name in ("BEFORE.BIN", "PROBE.BIN"))
        if not (os.path.exists(before) and os.path.exists(after)):
            failures.append("PROBE.COM left no record before and after the runs")
        elif read(before) != read(after):
            failures.append("the video mode or the interrupt vectors changed")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return failures


def main():
    if sys.argv[1:] == ["--list"]:
        print(" ".join([case.name for case in CASES] + ["command_line"]))
        return 0
    parser = argparse.ArgumentParser()
    for option in ("--com", "--fontdump", "--headless", "--font", "--work"):
        parser.add_argument(option, required=True)
    parser.add_argument("--version", default="")
    parser.add_argument("case")
    options = parser.parse_args()
    name = options.case
    if shutil.which(dosbox.DOSBOX) is None:
        if os.getuid() == 0:
            print("dosbox is missing although scripts/install-deps.sh runs as root", file=sys.stderr)
            return 1
        print("SKIP: dosbox is not installed (apt-get install dosbox)")
        return 77
    if name == "rom_font":
        failures = run_font_dump(options)
    elif name == "command_line":
        failures = run_command_line_case(options)
    else:
        failures = run_case(next(case for case in CASES if case.name == name), options)
    for failure in failures:
        print("%s: %s" % (name, failure), file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
