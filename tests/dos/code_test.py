#!/usr/bin/python3
"""The exported palette code run in DOSBox as its users run it.

A log of 17 colours (tests/data/export/bars.txt) is exported as NASM (by the desktop's
vgamix, and by VGACONV.COM in DOSBox) and as C. Each becomes a DOS program that enters
mode 12h through the BIOS, calls the exported vgamix_set_palette and draws attributes
1 to 15 as bars 40 pixels wide (attribute n from x = 40 n): the NASM one assembled
here by NASM, the C one (BARS.COM) built from the header by the project's own DOS
toolchain. On DOSBox's capture every bar must show its colour's saved 6-bit levels,
the background black, and the 16th and 17th colours nowhere.

    code_test.py --vgamix P --bars BARS.COM --conv VGACONV.COM --exporter VGAEXP.COM --work DIR CASE
    code_test.py --list
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import dosbox  # noqa: E402
from cases import Cases, Failure, main, skip  # noqa: E402
from export_cases import DATA, parse_log, read  # noqa: E402

BARS_LOG = os.path.join(DATA, "bars.txt")
BAR_WIDTH = 40
WAIT = 60

CASES = Cases()

# The program around the exported file: mode 12h, the routine, a bar an attribute
# through the map mask (the mode set cleared the screen), a key, text mode.
BARS_ASM = """\
        org 0x100
        mov ax, 0x0012
        int 0x10
        call vgamix_set_palette
        mov ax, 0xA000
        mov es, ax
        cld
        mov bx, 1
bar:
        mov dx, 0x3C4
        mov al, 2
        mov ah, bl
        out dx, ax
        mov di, bx              ; 5 bytes a bar: from byte 5 n of each line
        shl di, 2
        add di, bx
        mov cx, 480
        mov al, 0xFF
line:
        stosb
        stosb
        stosb
        stosb
        stosb
        add di, 75
        loop line
        inc bx
        cmp bx, 16
        jb bar
        mov dx, 0x3C4
        mov ax, 0x0F02
        out dx, ax
        xor ax, ax
        int 0x16
        mov ax, 0x0003
        int 0x10
        mov ax, 0x4C00
        int 0x21

%include "COLOURS.ASM"
"""


def six_bit(value):
    """DOSBox shows a level v as (v << 2) | (v >> 4)."""
    level = value >> 2
    if (level << 2 | level >> 4) != value:
        raise Failure(f"DOSBox shows {value}, which is no 6-bit level")
    return level


def bars_complaint(image, colours):
    """None when each bar shows its colour; else what is wrong."""
    if image.size != (640, 480) or image.mode != "P":
        return f"the capture is {image.mode} {image.size}, not mode 12h's 640 x 480"
    raw = image.getpalette()
    levels = [tuple(six_bit(v) for v in raw[i:i + 3]) for i in range(0, len(raw), 3)]
    pixels = image.load()
    for attribute in range(16):
        wanted = (0, 0, 0) if attribute == 0 else tuple(colours[attribute - 1][c] for c in ("red", "green", "blue"))
        shown = {levels[pixels[x, y]] for x in range(attribute * BAR_WIDTH, (attribute + 1) * BAR_WIDTH)
                 for y in range(0, 480, 3)}
        if shown != {wanted}:
            return f"attribute {attribute}'s bar shows {sorted(shown)} (6-bit red, green, blue), expected {wanted}"
    return None


def show_bars(program, folder, colours):
    """Runs the program in DOSBox until its bars are right or the time is up."""
    failures = []
    box = dosbox.DosBox(folder, [program, "pause"])
    try:
        found = box.wait_until(lambda image: bars_complaint(image, colours))
        if found:
            failures.append(f"{program}: {found}")
        box.keys("space")
        box.continue_pause()
        if box.wait_for_exit() is None:
            failures.append("DOSBox did not end")
    finally:
        box.close()
    return failures


class Run:
    def __init__(self, options, name):
        self.options = options
        os.makedirs(options.work, exist_ok=True)
        self.folder = tempfile.mkdtemp(prefix=name + "-", dir=options.work)
        self.colours = parse_log(read(BARS_LOG))

    def stop(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def missing(tool, package):
    if shutil.which(tool) is not None:
        return None
    if os.getuid() == 0:
        raise Failure(f"{tool} is missing although scripts/install-deps.sh runs as root")
    return skip(f"{tool} is not installed (apt-get install {package})")


def assemble_bars(run):
    """COLOURS.ASM of the run's folder, %included by a .COM that NASM assembles, run."""
    with open(os.path.join(run.folder, "BARSASM.ASM"), "w") as source:
        source.write(BARS_ASM)
    built = subprocess.run(["nasm", "-f", "bin", "-w+all", "-w+error", "-o", "BARSASM.COM", "BARSASM.ASM"],
                           cwd=run.folder, capture_output=True, stdin=subprocess.DEVNULL, timeout=WAIT)
    if built.returncode != 0:
        raise Failure("nasm: " + built.stderr.decode(errors="replace"))
    return show_bars("BARSASM.COM", run.folder, run.colours)


def asm_tools():
    for tool, package in (("nasm", "nasm"), (dosbox.DOSBOX, "dosbox")):
        skipped = missing(tool, package)
        if skipped is not None:
            return skipped
    return None


@CASES
def asm_bars(run):
    """The NASM include file of the desktop's export."""
    skipped = asm_tools()
    if skipped is not None:
        return skipped
    with open(os.path.join(run.folder, "COLOURS.ASM"), "wb") as out:
        subprocess.run([run.options.vgamix, "export", "asm", BARS_LOG], stdout=out, check=True,
                       stdin=subprocess.DEVNULL, timeout=WAIT)
    return assemble_bars(run)


@CASES
def dos_asm_bars(run):
    """The NASM include file as a DOS user writes it: VGACONV EXPORT ASM redirected to
    a file in DOSBox, the programs in BIN\\."""
    skipped = asm_tools()
    if skipped is not None:
        return skipped
    os.mkdir(os.path.join(run.folder, "BIN"))
    shutil.copy(run.options.conv, os.path.join(run.folder, "BIN", "VGACONV.COM"))
    shutil.copy(run.options.exporter, os.path.join(run.folder, "BIN", "VGAEXP.COM"))
    shutil.copy(BARS_LOG, os.path.join(run.folder, "BARS.TXT"))
    box = dosbox.DosBox(run.folder, ["BIN\\VGACONV EXPORT ASM BARS.TXT > COLOURS.ASM"])
    try:
        if box.wait_for_exit(WAIT) is None:
            raise Failure("DOSBox did not end")
    finally:
        box.close()
    return assemble_bars(run)


@CASES
def c_bars(run):
    """BARS.COM, built from the exported C header by the DOS toolchain."""
    skipped = missing(dosbox.DOSBOX, "dosbox")
    if skipped is not None:
        return skipped
    shutil.copy(run.options.bars, os.path.join(run.folder, "BARS.COM"))
    return show_bars("BARS.COM", run.folder, run.colours)


def add_arguments(parser):
    parser.add_argument("--vgamix", required=True)
    parser.add_argument("--bars", required=True)
    parser.add_argument("--conv", required=True)
    parser.add_argument("--exporter", required=True)


if __name__ == "__main__":
    sys.exit(main(CASES, add_arguments, Run))
