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

import dataclasses
import errno
import functools
import gzip
import os
import shutil
import struct
import sys
import time
import typing

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import dosbox  # noqa: E402
from cases import Cases, Failure, main as run_main, skip  # noqa: E402
from conformance import add_conformance_cases  # noqa: E402
from drive import SmallDrive  # noqa: E402
from driver import Driver, Session, wait_for_bytes  # noqa: E402
import pairing  # noqa: E402
from screens import DEFAULT_LEVELS, Headless, expect_palette  # noqa: E402

from PIL import Image  # noqa: E402

WIDTH, HEIGHT = 640, 480
CELL_WIDTH, CELL_HEIGHT = 8, 16
TEXT_MODE_SIZES = {(640, 400), (720, 400)}
# DOSBox reports a directory in the way of a new file as "file not found" (DOS itself
# says access denied); the message carries whatever reason DOS gives.
FAILURE_MESSAGE = "vgamix: cannot create COLORS.TXT: file not found"
TEXT_ROWS = (1, 30)  # the only rows the mixer writes text on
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
OLDER_BACKUP = RECORD_LOG.replace(b"Old ", b"Odd ")  # the records of runs before that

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
    # A restart adds the records of a log to the end of COLORS.BAK...
    Case("backup_made", "Insert type:New Return", earlier_log=RECORD_LOG,
         expected_backup=OLDER_BACKUP + RECORD_LOG[3:]),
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
    # The same pixels are the right ones only where the two fonts agree.
    if got_pixels == want_pixels and not fonts[2]:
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
    result = Headless(program, folder).run(words, folder, png)
    result.stderr = result.stderr.decode(errors="replace")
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


def run_font_dump(driver):
    """Dumps the BIOS font in DOSBox into the work folder and names the differing glyphs."""
    options = driver.options
    folder = driver.scratch("font")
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


def exit_code(folder):
    """What the batch file wrote of VGAMIX.COM's errorlevel, or "missing"."""
    path = os.path.join(folder, "EXIT.TXT")
    return read(path).strip().decode() if os.path.exists(path) else "missing"


def end_after_pause(box, failures):
    """Lets the shell's pause go and waits for DOSBox to end."""
    box.continue_pause()
    if box.wait_for_exit() is None:
        failures.append("DOSBox did not end")


def drive_failing_run(box):
    """The message on the screen after a run that cannot start."""
    complaint = box.wait_until_shown(text_rows_complaint)
    box.continue_pause()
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
    exit_text = exit_code(dos_folder)
    want_exit = "1" if case.fails else "0"
    if exit_text != want_exit:
        failures.append("exit code %s, expected %s" % (exit_text, want_exit))
    if not case.fails:
        got_log = read(os.path.join(dos_folder, "COLORS.TXT"))
        if got_log != reference.log:
            failures.append("COLORS.TXT is %r, expected %r" % (got_log, reference.log))
    stray = set(os.listdir(dos_folder)) - {"VGAMIX.COM", "PROBE.COM", "BEFORE.BIN", "PROBE.BIN", "EXIT.TXT",
                                            "COLORS.TXT", "COLORS.BAK"}
    if stray:
        failures.append("files left in the folder: %s" % " ".join(sorted(stray)))
    backup = os.path.join(dos_folder, "COLORS.BAK")
    if case.backup_untouched and read(backup) != OLDER_BACKUP:
        failures.append("COLORS.BAK was touched for a log without records")
    if case.expected_backup is not None and (not os.path.exists(backup) or read(backup) != case.expected_backup):
        failures.append("COLORS.BAK is not the older records followed by the earlier log's")
    return failures


def run_case(case, driver):
    options, fonts = driver.options, driver.fonts
    work = driver.scratch("run")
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


def text_rows_complaint(image, message_text=FAILURE_MESSAGE, echo_row=2):
    """The program's message on row 1 and the shell's echo of the same text on
    `echo_row` must be the same pixels."""
    if image.size not in TEXT_MODE_SIZES:
        return "screen is %dx%d, not text mode" % image.size
    rgb = image.convert("RGB")
    width = image.size[0]
    message = rgb.crop((0, 0, width, CELL_HEIGHT)).tobytes()
    echo = rgb.crop((0, (echo_row - 1) * CELL_HEIGHT, width, echo_row * CELL_HEIGHT)).tobytes()
    if len(set(message)) < 2:
        return "row 1 is empty"
    if message != echo:
        return "row 1 does not show %r as the shell does on row %d" % (message_text, echo_row)
    return None


# Drives that take no more: a host disk that fills (DOSBox still reports each write as
# done whole) and a drive mounted from a folder that cannot be written; and a log
# deleted on the host while the program runs. C: is a small tmpfs of its own; the
# program and the batch's records live on D:.
PAGE = 4096  # tmpfs gives a file its space a page at a time
DISK_FULL = "vgamix: cannot write COLORS.TXT: disk full"


@dataclasses.dataclass
class DriveCase:
    name: str
    message: str  # the run ends with this message and exit code 1
    free_pages: typing.Optional[int] = None  # the drive is filled up to so many free pages
    remove_log: bool = False  # COLORS.TXT is deleted after start-up, then one save
    # COLORS.TXT is replaced on the host after one save by a file of these bytes, dated an
    # hour earlier, as a copy from elsewhere keeps its date; then one more save.
    replace_log: typing.Optional[bytes] = None
    earlier_log: typing.Optional[bytes] = None  # COLORS.TXT on the drive before the run


DRIVE_CASES = [
    # Not even the log's first line fits: the start-up fails and leaves an empty log.
    DriveCase("full_disk_at_startup", DISK_FULL, free_pages=0),
    # (A full disk on a save and a read-only drive are the shared cases full_disk and
    # read_only_folder, on the same drives.)
    # A save into a log that is no longer there is not acknowledged.
    DriveCase("log_removed", "vgamix: COLORS.TXT was removed while it was open", remove_log=True),
    # Nor one into another file under its name, shorter or longer than the log was:
    # the other file is left exactly as it is, never lengthened by a take-back. (DOS
    # keeps no number for a file: a shorter one is known only as changed.)
    DriveCase("log_replaced_by_a_shorter_file", "vgamix: COLORS.TXT was changed by another program",
              replace_log=b"'\r\n"),
    DriveCase("log_replaced_by_a_longer_file", "vgamix: COLORS.TXT was removed while it was open",
              replace_log=RECORD_LOG * 3),
    # A start with a record to move, on a disk with no room for its journal, or room for
    # the journal but not the record: it stops before the key loop, and the log is as it
    # was, with nothing left beside it.
    DriveCase("full_disk_for_the_journal", "vgamix: cannot write COLORS.JNL: disk full", free_pages=0,
              earlier_log=RECORD_LOG),
    DriveCase("full_disk_while_adding_to_the_backup", "vgamix: cannot write COLORS.BAK: disk full",
              free_pages=1, earlier_log=RECORD_LOG),
]


def drive_keys(case, options, reference_folder):
    """The keys of the run after start-up, and the log expected after it."""
    if case.remove_log:
        return ["Insert", "Return"], None
    if case.replace_log is not None:
        return ["Insert", "Return"] * 2, case.replace_log
    if case.earlier_log is not None:
        return [], case.earlier_log
    return [], b""


def send_saves(box, keys, log_path, expected_log):
    """Sends the keys a save at a time, each after the one before is on the disk: keys
    typed ahead of a save that ends the run would go to the shell's pause instead."""
    saves = [keys[i:i + 2] for i in range(0, len(keys), 2)]
    for number, save in enumerate(saves):
        xdotool_keys(box, save)
        if number + 1 == len(saves) or not expected_log:
            continue
        size = 3 + (len(expected_log) - 3) * (number + 1) // (len(saves) - 1)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and box.process.poll() is None:
            if os.path.exists(log_path) and os.path.getsize(log_path) >= size:
                break
            time.sleep(0.02)


def wait_for_size(path, size, timeout=15):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and not (os.path.exists(path) and os.path.getsize(path) >= size):
        time.sleep(0.02)


def fill_disk(path, free_pages):
    """Fills the disk at `path` up to `free_pages` free pages, with a file of its own."""
    filler = os.path.join(path, "FILL.BIN")
    with open(filler, "wb", buffering=0) as out:
        try:
            while True:
                out.write(b"\0" * PAGE)
        except OSError as error:
            if error.errno != errno.ENOSPC:
                raise
    os.truncate(filler, max(0, os.path.getsize(filler) // PAGE - free_pages) * PAGE)
    free = os.statvfs(path).f_bavail
    if free != free_pages:
        raise RuntimeError("the test disk has %d free pages, not %d" % (free, free_pages))


def drive_autoexec(folder, messages):
    """The program from D: on C:, then the message (or each of a list) echoed on the rows
    after its own."""
    if isinstance(messages, str):
        messages = [messages]
    return (['mount d "%s"' % folder, "d:\\VGAMIX.COM", "if errorlevel 2 goto high",
             "if errorlevel 1 goto one", "echo 0 > d:\\EXIT.TXT", "goto done", ":one", "echo 1 > d:\\EXIT.TXT",
             "goto done", ":high", "echo 2 or more > d:\\EXIT.TXT", ":done"]
            + ["echo " + message for message in messages] + ["pause"])


def run_drive_case(case, driver):
    """The failures; skipped when no disk of our own can be mounted."""
    options, fonts = driver.options, driver.fonts
    work = driver.scratch("drive")
    disk = os.path.join(work, "disk")
    folder = os.path.join(work, "folder")
    reference_folder = os.path.join(work, "reference")
    for path in (disk, folder, reference_folder):
        os.mkdir(path)
    failures = []
    with SmallDrive(disk, "64k") as drive:
        if not drive.mounted:
            return skip(f"no tmpfs of our own can be mounted here ({drive.error})")
        shutil.copy(options.com, os.path.join(folder, "VGAMIX.COM"))
        if case.earlier_log is not None:
            with open(os.path.join(disk, "COLORS.TXT"), "wb") as out:
                out.write(case.earlier_log)

        keys, expected_log = drive_keys(case, options, reference_folder)
        startup_png = os.path.join(work, "startup.png")
        headless(options.headless, reference_folder, [], startup_png)
        startup = Image.open(startup_png)

        if case.free_pages is not None:
            fill_disk(disk, case.free_pages)

        box = dosbox.DosBox(disk, drive_autoexec(folder, [case.message]))
        try:
            if keys:
                complaint = box.wait_until(lambda image: screen_complaint(image, startup, fonts))
                if complaint:
                    failures.append("start-up screen: " + complaint)
                log_path = os.path.join(disk, "COLORS.TXT")
                if case.replace_log is not None:
                    # One record on the disk first: the log is longer than its first line.
                    send_saves(box, keys[:2], log_path, None)
                    keys = keys[2:]
                    wait_for_size(log_path, len(RECORD_LOG))
                if case.remove_log or case.replace_log is not None:
                    os.remove(log_path)
                if case.replace_log is not None:
                    with open(log_path, "wb") as out:
                        out.write(case.replace_log)
                    earlier = time.time() - 3600
                    os.utime(log_path, (earlier, earlier))
                send_saves(box, keys, os.path.join(disk, "COLORS.TXT"), expected_log)
            complaint = box.wait_until_shown(lambda image: text_rows_complaint(image, case.message))
            if complaint:
                on_disk = {name: os.path.getsize(os.path.join(disk, name)) for name in sorted(os.listdir(disk))}
                failures.append("after the failure: %s (on the drive: %s)" % (complaint, on_disk))
            end_after_pause(box, failures)
        finally:
            box.close()

        exit_text = exit_code(folder)
        if exit_text != "1":
            failures.append("exit code %s, expected 1" % exit_text)
        left = sorted(os.listdir(disk))
        beside = [name for name in left if name not in ("COLORS.TXT", "FILL.BIN")]
        if case.earlier_log is not None and beside:
            failures.append("left on the drive beside the log: %s" % beside)
        if expected_log is None:
            if "COLORS.TXT" in left:
                failures.append("COLORS.TXT is back on the drive")
        else:
            got = read(os.path.join(disk, "COLORS.TXT"))
            if got != expected_log:
                failures.append("COLORS.TXT holds %d bytes ending %r, expected %d bytes of whole records"
                                % (len(got), got[-40:], len(expected_log)))
    return failures


# Another home's mixer started in the folder of a running VGAMIX.COM: the claim of a
# folder is each home's own, so nothing stops it. Its start adds the running one's
# records to COLORS.BAK and begins a new log; VGAMIX.COM stops at its next save, which
# goes nowhere, and no record is lost.
REMOVED = "vgamix: COLORS.TXT was removed while it was open"
PAIRINGS = ["desktop_beside", "second_dosbox_beside", "start_beside_a_fast_saver", "start_beside_a_fast_dos_saver"]


def run_fast_saver_pairing(driver):
    """VGAMIX.COM started in the folder of the desktop's mixer while that saves as fast as
    it can: every record the desktop's mixer acknowledged is kept, once."""
    options = driver.options
    saver_program = os.path.join(os.path.dirname(options.headless), "vgamix-saver")
    failures = []
    figures = []
    work = driver.scratch("fast")
    try:
        programs = os.path.join(work, "programs")
        os.mkdir(programs)
        shutil.copy(options.com, os.path.join(programs, "VGAMIX.COM"))
        for trial, head_start in enumerate((1, 50, 400)):
            folder = os.path.join(work, f"log-{trial}")
            os.mkdir(folder)
            saver = pairing.Saver(saver_program, folder)
            try:
                if not saver.wait_for(head_start):
                    failures.append(f"trial {trial}: the desktop's mixer ended before {head_start} saves")
                    continue
                box = dosbox.DosBox(folder, ['mount d "%s"' % programs, "d:\\VGAMIX.COM"])
                try:
                    status = saver.wait_end()
                    if status != 1:
                        failures.append(f"trial {trial}: the desktop's mixer ended with {status}, {saver.errors!r}")
                    xdotool_keys(box, ["End"])
                    if box.wait_for_exit() is None:
                        failures.append(f"trial {trial}: DOSBox did not end")
                finally:
                    box.close()
            finally:
                saver.stop()
            found, line = pairing.check(folder, saver, f"desktop + DOSBox, trial {trial}")
            failures += found
            figures.append(line)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("\n".join(figures))
    return failures


def run_fast_dos_saver_pairing(driver):
    """VGAMIX.COM started in a second DOSBox in the folder of SAVER.COM, a DOS mixer that
    saves as fast as it can: every record the first acknowledged is kept, once."""
    options = driver.options
    failures = []
    figures = []
    work = driver.scratch("fast-dos")
    try:
        programs = os.path.join(work, "programs")
        os.mkdir(programs)
        for program in ("VGAMIX.COM", "SAVER.COM"):
            shutil.copy(os.path.join(os.path.dirname(options.com), program), os.path.join(programs, program))
        for trial, head_start in enumerate((1, 50, 200)):
            folder = os.path.join(work, f"log-{trial}")
            os.mkdir(folder)
            acks = pairing.AcknowledgementFile(folder)
            first = dosbox.DosBox(folder, ['mount d "%s"' % programs, "d:\\SAVER.COM"])
            try:
                if not acks.wait_for(head_start):
                    failures.append(f"trial {trial}: SAVER.COM did not save {head_start} records")
                    continue
                second = dosbox.DosBox(folder, ['mount d "%s"' % programs, "d:\\VGAMIX.COM"])
                try:
                    if first.wait_for_exit(timeout=60) is None:
                        failures.append(f"trial {trial}: SAVER.COM went on beside the second start")
                    xdotool_keys(second, ["End"])
                    if second.wait_for_exit() is None:
                        failures.append(f"trial {trial}: the second DOSBox did not end")
                finally:
                    second.close()
            finally:
                first.close()
            found, line = pairing.check(folder, acks, f"two DOSBoxes, trial {trial}")
            failures += found
            figures.append(line)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("\n".join(figures))
    return failures


def run_pairing(name, driver):
    if name == "start_beside_a_fast_saver":
        return run_fast_saver_pairing(driver)
    if name == "start_beside_a_fast_dos_saver":
        return run_fast_dos_saver_pairing(driver)
    options = driver.options
    work = driver.scratch("pair")
    failures = []
    try:
        folder, programs, reference = (os.path.join(work, part) for part in ("log", "programs", "reference"))
        for path in (folder, programs, reference):
            os.mkdir(path)
        shutil.copy(options.com, os.path.join(programs, "VGAMIX.COM"))
        with open(os.path.join(folder, "COLORS.BAK"), "wb") as out:
            out.write(OLDER_BACKUP)

        def record(description):
            headless(options.headless, reference, ["Insert", "type:" + description, "Return", "End"])
            return read(os.path.join(reference, "COLORS.TXT"))[3:]

        first, other, never = record("first home"), record("other home"), record("never kept")
        log = os.path.join(folder, "COLORS.TXT")
        box = dosbox.DosBox(folder, drive_autoexec(programs, [REMOVED]))
        try:
            if not wait_for_bytes(log, b"'\r\n"):
                failures.append("VGAMIX.COM did not begin its log")
            xdotool_keys(box, ["Insert", "type:first home", "Return"])
            if not wait_for_bytes(log, b"'\r\n" + first):
                failures.append("the first save did not reach the disk")
            if name == "desktop_beside":
                result = headless(options.headless, folder, ["Insert", "type:other home", "Return", "End"])
                if result.returncode != 0:
                    failures.append("the desktop's start beside it failed: " + result.stderr)
            else:
                second = dosbox.DosBox(folder, ['mount d "%s"' % programs, "d:\\VGAMIX.COM"])
                try:
                    if not wait_for_bytes(log, b"'\r\n"):
                        failures.append("the second VGAMIX.COM did not begin its log")
                    xdotool_keys(second, ["Insert", "type:other home", "Return", "End"])
                    if second.wait_for_exit() is None:
                        failures.append("the second DOSBox did not end")
                finally:
                    second.close()
            xdotool_keys(box, ["Insert", "type:never kept", "Return"])
            complaint = box.wait_until_shown(lambda image: text_rows_complaint(image, REMOVED))
            if complaint:
                failures.append("after the save beside the other home: " + complaint)
            end_after_pause(box, failures)
        finally:
            box.close()
        exit_text = exit_code(programs)
        if exit_text != "1":
            failures.append("exit code %s, expected 1" % exit_text)
        for file_name, expected in (("COLORS.BAK", OLDER_BACKUP + first), ("COLORS.TXT", b"'\r\n" + other)):
            got = read(os.path.join(folder, file_name))
            if got != expected:
                failures.append("%s is %r, expected %r" % (file_name, got, expected))
        if never in read(os.path.join(folder, "COLORS.TXT")):
            failures.append("the save after the other home's start went into its log")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return failures


# The display services on their own, against a model: boxes of every width, height and
# bit position (filled and outlined, corners given either way round, partly or wholly
# off the screen) over stripes whose bits outside a box must survive, then text that runs
# past the last column of a two-row window and scrolls it.
WIDTHS = (1, 2, 3, 7, 8, 9, 10, 15, 16, 17, 24, 33, 70, 200)
HEIGHTS = (1, 2, 3, 5, 15, 16, 17, 18, 31, 32, 33, 51)
CLIPPED_BOXES = [(-5, -5, 20, 20, 9, 0), (630, 470, 700, 500, 10, 0), (-50, 100, 660, 130, 11, 1),
                 (600, -20, 700, 10, 12, 1), (-40, 200, -10, 230, 13, 0), (700, 200, 650, 300, 14, 0),
                 (300, -30, 340, -1, 7, 1), (30, 470, 60, 490, 2, 0), (-3, 440, 640, 479, 5, 0)]
WRAPPED_TEXT = b"ABCDEFGHIJ"  # printed in attribute 14 at row 30, column 75, window rows 29 to 30


def box_list():
    boxes = []
    for stripe in range(80):  # background: narrow stripes across two bands
        boxes.append((stripe * 8 + stripe % 8, 0, stripe * 8 + 3, 479, 1 + stripe % 15, 1))
    boxes.append((0, 150, 639, 170, 6, 1))
    for i in range(224):
        x1 = (i * 53 + i // 7) % 600
        y1 = 20 + (i * 29) % 400
        x2 = x1 + WIDTHS[i % len(WIDTHS)] - 1
        y2 = y1 + HEIGHTS[(i // 3) % len(HEIGHTS)] - 1
        if i % 5 == 4:
            x1, x2 = x2, x1
        if i % 7 == 3:
            y1, y2 = y2, y1
        boxes.append((x1, y1, x2, y2, i % 16, i % 2))
    return boxes + CLIPPED_BOXES


def model_screen(boxes, rom):
    screen = bytearray(WIDTH * HEIGHT)

    def fill(x1, y1, x2, y2, attribute):
        x1, y1, x2, y2 = max(x1, 0), max(y1, 0), min(x2, WIDTH - 1), min(y2, HEIGHT - 1)
        if x1 > x2:
            return
        for y in range(y1, y2 + 1):
            screen[y * WIDTH + x1:y * WIDTH + x2 + 1] = bytes([attribute]) * (x2 - x1 + 1)

    for x1, y1, x2, y2, attribute, filled in boxes:
        x1, x2 = min(x1, x2), max(x1, x2)
        y1, y2 = min(y1, y2), max(y1, y2)
        if filled:
            fill(x1, y1, x2, y2, attribute)
        else:
            for edge in ((x1, y1, x2, y1), (x1, y2, x2, y2), (x1, y1, x1, y2), (x2, y1, x2, y2)):
                fill(*edge, attribute)

    def cell(row, column, code):
        for line in range(CELL_HEIGHT):
            bits = rom[code][line]
            y = (row - 1) * CELL_HEIGHT + line
            for bit in range(CELL_WIDTH):
                screen[y * WIDTH + (column - 1) * CELL_WIDTH + bit] = 14 if bits & (0x80 >> bit) else 0

    for column, code in enumerate(WRAPPED_TEXT[:6], start=75):
        cell(30, column, code)
    row_bytes = WIDTH * CELL_HEIGHT
    screen[28 * row_bytes:29 * row_bytes] = screen[29 * row_bytes:30 * row_bytes]
    screen[29 * row_bytes:30 * row_bytes] = bytes(row_bytes)
    for column, code in enumerate(WRAPPED_TEXT[6:], start=1):
        cell(30, column, code)
    return bytes(screen)


def run_box_drawing(driver):
    options = driver.options
    rom = driver.fonts[1]
    boxes = box_list()
    expected = model_screen(boxes, rom)
    folder = driver.scratch("boxes")
    failures = []
    try:
        shutil.copy(os.path.join(os.path.dirname(options.com), "BOXES.COM"), folder)
        with open(os.path.join(folder, "BOXES.DAT"), "wb") as out:
            out.write(struct.pack("<%dh" % (6 * len(boxes)), *(word for box in boxes for word in box)))

        def complaint(image):
            if image.size != (WIDTH, HEIGHT):
                return "capture is %s, not 640 x 480" % (image.size,)
            got = image.tobytes()
            wrong = [index for index in range(len(got)) if got[index] != expected[index]]
            if not wrong:
                return None
            x, y = wrong[0] % WIDTH, wrong[0] // WIDTH
            return "%d pixels differ; first: %d,%d is attribute %d, expected %d" % (
                len(wrong), x, y, got[wrong[0]], expected[wrong[0]])

        box = dosbox.DosBox(folder, ["BOXES.COM"])
        try:
            found = box.wait_until(complaint)
            if found:
                failures.append(found)
            end_after_pause(box, failures)
        finally:
            box.close()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return failures


def screen_difference(got, want):
    """None when two captures show the same pixels in the same 6-bit levels, else what
    differs first."""
    if got.size != want.size:
        return "capture is %s, expected %s" % (got.size, want.size)
    got_levels, want_levels = six_bit_palette_of_dosbox(got), six_bit_palette_of_dosbox(want)
    for entry in range(16):
        if got_levels[entry * 3:entry * 3 + 3] != want_levels[entry * 3:entry * 3 + 3]:
            return "palette entry %d is %s (6-bit RGB), expected %s" % (
                entry, got_levels[entry * 3:entry * 3 + 3], want_levels[entry * 3:entry * 3 + 3])
    got_pixels, want_pixels = got.tobytes(), want.tobytes()
    wrong = [index for index in range(len(got_pixels)) if got_pixels[index] != want_pixels[index]]
    if not wrong:
        return None
    x, y = wrong[0] % got.size[0], wrong[0] // got.size[0]
    return "%d pixels differ; first: %d,%d is attribute %d, expected %d" % (
        len(wrong), x, y, got_pixels[wrong[0]], want_pixels[wrong[0]])


def run_floor_picture(driver):
    """The benchmarks' floor programs, FLOOR.COM (word and dword stores) and FLOORBYT.COM (a
    byte at a time), show VGAMIX.COM's start-up screen: every pixel and every palette entry,
    each program in a DOSBox of its own."""
    options = driver.options
    startup, _ = driver.headless.render([])
    shown = {}

    def mixer_started(image):
        complaint = screen_complaint(image, startup, driver.fonts)
        if complaint is None:
            shown["mixer"] = image
        return complaint

    failures = []
    same_as_mixer = lambda image: screen_difference(image, shown["mixer"])
    for program, accept in (("VGAMIX.COM", mixer_started), ("FLOOR.COM", same_as_mixer),
                            ("FLOORBYT.COM", same_as_mixer)):
        folder = driver.scratch(program.split(".")[0].lower())
        shutil.copy(os.path.join(os.path.dirname(options.com), program), folder)
        box = dosbox.DosBox(folder, [program])
        try:
            complaint = box.wait_until(accept)
            if complaint:
                return failures + ["%s: %s" % (program, complaint)]
            box.keys("End")
            if box.wait_for_exit() is None:
                failures.append("%s did not end after End" % program)
        finally:
            box.close()
    return failures


def run_startup_picture(driver):
    """VGAMIX.COM's start-up draws exactly what its start-up picture was made from at
    build time, so the picture goes up at the first poll: STARTPIC.COM runs the same
    start-up with the same objects and says which way its drawing went up. And the
    mixer linked without the picture and with the start-up's calls changed at one box
    (VGAMIXRP.COM) draws the same screen: the calls before that box from the start-up's,
    the rest as they come."""
    options = driver.options
    programs = os.path.dirname(options.com)
    failures = []
    folder = driver.scratch("startpic")
    shutil.copy(os.path.join(programs, "STARTPIC.COM"), folder)
    box = dosbox.DosBox(folder, ["STARTPIC.COM"])
    try:
        if box.wait_for_exit() is None:
            failures.append("STARTPIC.COM did not end")
    finally:
        box.close()
    path = os.path.join(folder, "PICTURE.TXT")
    shown = read(path) if os.path.exists(path) else b"nothing"
    if shown != b"picture":
        failures.append("the start-up's drawing went up as %r, not as its picture: it is no longer "
                        "the drawing the picture was made from" % shown.decode(errors="replace"))
    startup, _ = driver.headless.render([])
    folder = driver.scratch("replayed")
    shutil.copy(os.path.join(programs, "VGAMIXRP.COM"), folder)
    box = dosbox.DosBox(folder, ["VGAMIXRP.COM"])
    try:
        complaint = box.wait_until(lambda image: screen_complaint(image, startup, driver.fonts))
        if complaint:
            return failures + ["VGAMIXRP.COM: " + complaint]
        box.keys("End")
        if box.wait_for_exit() is None:
            failures.append("VGAMIXRP.COM did not end after End")
    finally:
        box.close()
    return failures


# The glyph that FONTPIC.COM changes with /C, and how: its last line inverted.
FONT_PICTURE_GLYPH = 0x55


def run_font_picture(driver):
    """The start-up picture was drawn with the in-memory surface's font; the BIOS's own
    draws every later text. On a BIOS whose font differs in a glyph that the picture
    shows, the start-up's drawing goes up call by call in the BIOS's font instead, which
    the title then shows; with the glyphs the same, the picture goes up. FONTPIC.COM
    answers the BIOS's question for its font with a copy in memory, with /C with one of
    the title's glyphs changed."""
    console, rom, _ = driver.fonts
    changed = list(rom)
    changed[FONT_PICTURE_GLYPH] = rom[FONT_PICTURE_GLYPH][:15] + bytes([rom[FONT_PICTURE_GLYPH][15] ^ 0xFF])
    startup, _ = driver.headless.render([])
    failures = []
    for tail, font, want in (("", rom, b"picture"), (" /C", changed, b"replayed")):
        name = "FONTPIC.COM" + tail
        folder = driver.scratch("fontpic" + tail.strip("/ ").lower())
        shutil.copy(os.path.join(os.path.dirname(driver.options.com), "FONTPIC.COM"), folder)
        fonts = (console, font, different_glyphs(console, font))
        box = dosbox.DosBox(folder, [name])
        try:
            complaint = box.wait_until(lambda image: screen_complaint(image, startup, fonts))
            if complaint:
                failures.append("%s: %s" % (name, complaint))
            box.keys("End")
            if box.wait_for_exit() is None:
                failures.append("%s did not end after a key" % name)
        finally:
            box.close()
        path = os.path.join(folder, "PICTURE.TXT")
        shown = read(path) if os.path.exists(path) else b"nothing"
        if shown != want:
            failures.append("%s: the start-up's drawing went up as %r, not %r" % (
                name, shown.decode(errors="replace"), want.decode()))
    return failures


def run_vectors_taken(driver):
    """While the program runs, vectors 1Bh, 23h and 24h lead into it (Ctrl+Break, Ctrl+C
    and critical errors reach its own handlers, not DOS's), as DOS's function 35h reads
    them; after it they are as before. PROBE.COM takes them as the mixer's start does."""
    folder = driver.scratch("vectors")
    shutil.copy(os.path.join(os.path.dirname(driver.options.com), "PROBE.COM"), folder)
    box = dosbox.DosBox(folder, ["PROBE.COM", "ren PROBE.BIN BEFORE.BIN", "PROBE.COM /T", "PROBE.COM"])
    try:
        if box.wait_for_exit() is None:
            return ["DOSBox did not end"]
    finally:
        box.close()
    names = ("BEFORE.BIN", "TAKEN.BIN", "PROBE.BIN")
    missing = [name for name in names if not os.path.exists(os.path.join(folder, name))]
    if missing:
        return ["PROBE.COM left no %s" % " or ".join(missing)]
    before, taken, after = (read(os.path.join(folder, name)) for name in names)
    failures = []
    own_segment = taken[13:15]
    for index, number in enumerate((0x1B, 0x23, 0x24)):
        segment = taken[4 * index + 2:4 * index + 4]
        if segment != own_segment or taken[4 * index:4 * index + 4] == before[4 * index:4 * index + 4]:
            failures.append("vector %02Xh while running is %s, not into the program's segment %s" % (
                number, taken[4 * index:4 * index + 4].hex(), own_segment.hex()))
    if after[:12] != before[:12]:
        failures.append("the vectors after the run are not as before it")
    return failures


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


def run_command_line_case(driver):
    """VGAMIX /? prints its usage in the text mode and ends with errorlevel 0; any other
    argument gives the one-line usage and errorlevel 2. Neither takes the screen,
    the vectors or COLORS.TXT."""
    options = driver.options
    failures = []
    folder = driver.scratch("options")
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
            complaint = box.wait_until_shown(lambda image: text_rows_complaint(image, DOS_USAGE_LINE.decode().strip()))
            if complaint:
                failures.append("after VGAMIX /x: " + complaint)
            end_after_pause(box, failures)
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


def dosbox_recipe(readme):
    """The read-me's commands for DOSBox, and the host folder they name: the indented
    lines after the paragraph that speaks of DOSBox."""
    lines = readme.splitlines()
    start = next((i for i, line in enumerate(lines) if "DOSBox" in line), None)
    if start is None:
        return None, None
    while start < len(lines) and not lines[start].startswith("    "):
        start += 1
    commands = []
    while start < len(lines) and lines[start].startswith("    "):
        commands.append(lines[start].strip())
        start += 1
    mounts = [command.split()[2] for command in commands if command.lower().startswith("mount c ")]
    return commands, mounts[0] if len(mounts) == 1 else None


SCREEN_LINES = 24  # a 25-line screen, less the prompt's


def readme_sections(readme):
    """The read-me's parts: (heading, number of lines), each from its heading (a line
    underlined with box drawing) up to the next."""
    lines = readme.rstrip("\n").splitlines()
    starts = [0] + [i for i in range(1, len(lines) - 1)
                    if lines[i + 1] and set(lines[i + 1]) <= set("\u2500\u2550") and lines[i].strip()]
    return [(lines[start], end - start) for start, end in zip(starts, starts[1:] + [len(lines)])]


def run_readme_pages(driver):
    """TYPE scrolls the read-me past a 25-line screen: each part fits on one, and the
    first screen says how to read it a screen at a time."""
    with open(driver.options.readme, encoding="utf-8") as file:
        readme = file.read()
    failures = [f"the part {heading!r} is {count} lines, more than a screen's {SCREEN_LINES}"
                for heading, count in readme_sections(readme) if count > SCREEN_LINES]
    if "MORE" not in "\n".join(readme.splitlines()[:SCREEN_LINES]):
        failures.append("the read-me's first screen does not name MORE")
    return failures


def wait_for_prompt(box, timeout=15.0):
    """Waits until the text screen stays as it is (the shell waits at its prompt);
    returns a complaint, or None."""
    last = None

    def settled(image):
        nonlocal last
        if image.size not in TEXT_MODE_SIZES:
            return "screen is %dx%d, not text mode" % image.size
        pixels, last = last, image.convert("RGB").tobytes()
        return None if pixels == last else "the screen still changes"
    return box.wait_until(settled, timeout)


def run_readme_recipe(driver):
    """The read-me's DOSBox recipe, typed at DOSBox's prompt as it stands, starts the
    mixer from the folder where the zip was unpacked (BIN\\VGAMIX.COM, DOC\\VGAMIX\\...,
    the package's layout), and End leaves it with COLORS.TXT where the recipe says."""
    options = driver.options
    with open(options.readme, encoding="utf-8") as file:
        commands, named = dosbox_recipe(file.read())
    if not commands or named is None:
        return [f"the read-me has no DOSBox recipe with one mount of C: ({commands})"]
    unpacked = driver.scratch("unpacked")
    for folder in ("APPINFO", "BIN", os.path.join("DOC", "VGAMIX")):
        os.makedirs(os.path.join(unpacked, folder))
    shutil.copy(options.com, os.path.join(unpacked, "BIN", "VGAMIX.COM"))
    shutil.copy(options.readme, os.path.join(unpacked, "DOC", "VGAMIX", "VGAMIX.TXT"))
    reference = render_reference(Case("recipe", ""), options, driver.scratch("reference"))
    failures = []
    box = dosbox.DosBox(None, [])
    try:
        for command in commands:
            # Typed ahead of the shell, a line would overflow the BIOS's 15 keys.
            complaint = wait_for_prompt(box)
            if complaint:
                failures.append(f"before {command!r}: {complaint}")
                break
            box.type(command.replace(named, unpacked, 1) if command.lower().startswith("mount c ") else command)
            box.keys("Return")
        complaint = failures or box.wait_until(lambda image: screen_complaint(image, reference.startup, driver.fonts))
        if complaint and not failures:
            failures.append(f"after typing {commands}: {complaint}")
        elif not failures:
            box.keys("End")
            if not wait_for_bytes(os.path.join(unpacked, "COLORS.TXT"), reference.log):
                logs = [os.path.relpath(os.path.join(root, name), unpacked) for root, _, names in os.walk(unpacked)
                        for name in names if name == "COLORS.TXT"]
                failures.append(f"after End the logs are {logs}, expected COLORS.TXT where the recipe "
                                f"mounted C:, holding {reference.log!r}")
    finally:
        box.close()
    return failures


def keyboard_log(driver, keys):
    """KEYLOG.COM's lines for the keys, typed after it started: ("port", byte) for each
    byte the keyboard controller held, ("key", int 16h's word, shift flags) for each key."""
    folder = driver.scratch("keys")
    try:
        shutil.copy(os.path.join(os.path.dirname(driver.options.com), "KEYLOG.COM"), folder)
        box = dosbox.DosBox(folder, ["KEYLOG.COM"])
        try:
            time.sleep(1.0)  # until the program polls: a key before would be the shell's
            for key in keys + ["Escape"]:
                box.keys(key)
                time.sleep(0.2)
            if box.wait_for_exit(30) is None:
                raise Failure("KEYLOG.COM did not end")
        finally:
            box.close()
        lines = read(os.path.join(folder, "KEYLOG.TXT")).decode().split()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    entries = []
    while lines:
        if lines[0] == "port":
            entries.append(("port", int(lines[1], 16)))
            del lines[:2]
        else:
            entries.append(("key", int(lines[1], 16), int(lines[3], 16)))
            del lines[:4]
    return entries


def run_keypad_shift_case(driver):
    """Why DOS is left out of the key table's row for Shift and the keypad with NumLock
    on: the keys reach the machine right, and its BIOS gives them wrong. If this fails
    because the BIOS gives the cursor key, the exception in conformance.py can go."""
    entries = keyboard_log(driver, ["Num_Lock", "shift+KP_Down", "Num_Lock", "shift+KP_Down"])
    ports = [entry[1] for entry in entries if entry[0] == "port"]
    keys = [entry[1:] for entry in entries if entry[0] == "key"]
    print("KEYLOG.COM: " + " ".join("%02X" % entry[1] if entry[0] == "port" else "[%04X %02X]" % entry[1:]
                                    for entry in entries))
    failures = []
    # NumLock, then Shift and keypad 2 (no E0h prefix: the keypad's own key), twice.
    if ports[:4] != [0x45, 0xC5, 0x2A, 0x50] or 0x2A not in ports[4:] or 0xE0 in ports:
        failures.append("the keyboard controller held %s" % " ".join("%02X" % port for port in ports))
    if len(keys) != 3:
        return failures + ["int 16h gave %d keys, expected 3" % len(keys)]
    numlock_shift, shift_only = keys[0], keys[1]
    # NumLock (20h) and left Shift (02h) are both set for the first press.
    if numlock_shift[1] & 0x22 != 0x22 or shift_only[1] & 0x22 != 0x02:
        failures.append("shift flags %02X and %02X, expected NumLock and Shift, then Shift" %
                        (numlock_shift[1], shift_only[1]))
    if shift_only[0] != 0x5032:
        failures.append("Shift and keypad 2 with NumLock off gave %04X, not the digit 5032" % shift_only[0])
    if numlock_shift[0] == 0x5000:
        failures.append("DOSBox's BIOS now gives the cursor key for Shift and the keypad with NumLock on: "
                        "drop the exception")
    elif numlock_shift[0] != 0x5032:
        failures.append("Shift and keypad 2 with NumLock on gave %04X" % numlock_shift[0])
    return failures


# The reasons DOS gives for the failures of the shared cases on a drive, and the
# messages the batch echoes after a run there, to compare the program's with.
DOS_REASONS = {
    "vgamix: cannot create COLORS.TXT: ": "disk write-protected",
    "vgamix: cannot create COLORS.BAK: ": "disk write-protected",
    "vgamix: cannot write COLORS.TXT: ": "disk full",
}
DRIVE_MESSAGES = [prefix + reason for prefix, reason in DOS_REASONS.items()]


class DosSession(Session):
    """One run of VGAMIX.COM in DOSBox, for the shared cases: the batch records the
    machine before and after, and the exit code."""

    def __init__(self, driver):
        super().__init__(driver)
        for name in ("EXIT.TXT", "BEFORE.BIN", "PROBE.BIN"):
            if os.path.exists(os.path.join(driver.home_folder, name)):
                os.remove(os.path.join(driver.home_folder, name))
        if driver.drive is None:
            self.box = dosbox.DosBox(driver.home_folder, AUTOEXEC)
        else:
            # The log on a small C: of its own, the program on D:.
            self.box = dosbox.DosBox(driver.drive.folder, drive_autoexec(driver.home_folder, DRIVE_MESSAGES))

    def keys(self, *names):
        self.box.keys(*names)

    def type(self, text):
        self.box.type(text)

    def capture(self):
        image = self.box.capture()
        return (image.convert("RGB"), None) if image is not None else (None, "no capture arrived")

    def close(self, way):
        raise Failure("DOSBox has no close for the program")

    def expect_screen(self, words, levels=None, label="screen"):
        # The attribute of every pixel and the levels of every palette entry, with the
        # BIOS's glyphs where they differ from the font's.
        reference, png = self.driver.headless.render(words)
        if levels is not False:
            expect_palette(reference, levels)
        complaint = self.box.wait_until(lambda image: screen_complaint(image, reference, self.driver.fonts))
        if complaint:
            raise Failure(f"{label} (headless words: {' '.join(words) or 'none'}, expected {png}): {complaint}")

    def expect_exit(self, status):
        if self.box.wait_for_exit() is None:
            raise Failure("DOSBox did not end")
        failures = machine_complaints(self.driver.home_folder)
        exit_text = exit_code(self.driver.home_folder)
        if exit_text != str(status):
            failures.append("exit code %s, expected %d" % (exit_text, status))
        if failures:
            raise Failure("; ".join(failures))

    def expect_failure(self, message):
        """The message with DOS's reason on the text screen, as the shell shows it, and
        exit code 1."""
        whole = message + DOS_REASONS[message]
        complaint = self.box.wait_until_shown(
            lambda image: text_rows_complaint(image, whole, 2 + DRIVE_MESSAGES.index(whole)))
        self.box.continue_pause()
        if complaint:
            raise Failure(f"after the failure: {complaint}")
        if self.box.wait_for_exit() is None:
            raise Failure("DOSBox did not end")
        exit_text = exit_code(self.driver.home_folder)
        if exit_text != "1":
            raise Failure("exit code %s, expected 1" % exit_text)

    def stop(self):
        self.box.close()


class DosDriver(Driver):
    """The driver of every case: the shared ones start in one folder of the case's,
    the log on a small drive of its own when there is one; the script's own take
    folders of the case's by name (`scratch`)."""

    home = "dos"
    home_folder_name = "dos"

    def __init__(self, options, name):
        super().__init__(options, name)
        self.disk = os.path.join(self.work, "disk")
        os.makedirs(self.disk)
        shutil.copy(options.com, os.path.join(self.home_folder, "VGAMIX.COM"))
        shutil.copy(os.path.join(os.path.dirname(options.com), "PROBE.COM"), self.home_folder)

    @functools.cached_property
    def fonts(self):
        """The font's glyphs, the BIOS's (dumped by the case rom_font) and the codes
        where they differ."""
        return load_fonts(self.options)

    def scratch(self, name):
        """A new folder of the case's own."""
        folder = os.path.join(self.work, name)
        os.makedirs(folder)
        return folder

    def start(self):
        return DosSession(self)

    def drive_folder(self):
        return self.disk


SCRIPT_CASES = Cases()
add_conformance_cases(SCRIPT_CASES, DosDriver.home)
for table, run in ((CASES, run_case), (DRIVE_CASES, run_drive_case)):
    for row in table:
        SCRIPT_CASES[row.name] = functools.partial(run, row)
for name in PAIRINGS:
    SCRIPT_CASES[name] = functools.partial(run_pairing, name)
SCRIPT_CASES["box_drawing"] = run_box_drawing
SCRIPT_CASES["floor_picture"] = run_floor_picture
SCRIPT_CASES["startup_picture"] = run_startup_picture
SCRIPT_CASES["font_picture"] = run_font_picture
SCRIPT_CASES["vectors_taken"] = run_vectors_taken
# DOS's own command_line stands for the shared one (see EXCEPTIONS).
SCRIPT_CASES["command_line"] = run_command_line_case
SCRIPT_CASES["keypad_shift_bios"] = run_keypad_shift_case
SCRIPT_CASES["readme_recipe"] = run_readme_recipe
SCRIPT_CASES["readme_pages"] = run_readme_pages
# The fixture of every case that compares a screen: registered by hand, not listed.
SCRIPT_CASES["rom_font"] = run_font_dump


def add_arguments(parser):
    for option in ("--com", "--fontdump", "--headless", "--font"):
        parser.add_argument(option, required=True)
    parser.add_argument("--version", default="")
    parser.add_argument("--readme", help="the DOS read-me, VGAMIX.TXT, as configured")


def main():
    if sys.argv[1:] != ["--list"] and shutil.which(dosbox.DOSBOX) is None:
        if os.getuid() == 0:
            print("dosbox is missing although scripts/install-deps.sh runs as root", file=sys.stderr)
            return 1
        return skip("dosbox is not installed (apt-get install dosbox)")
    return run_main(SCRIPT_CASES, add_arguments, DosDriver,
                    listed=[name for name in SCRIPT_CASES if name != "rom_font"])


if __name__ == "__main__":
    sys.exit(main())
