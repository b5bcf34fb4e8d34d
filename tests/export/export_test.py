#!/usr/bin/python3
"""`vgamix export` on the desktop, and the exported files read back by other programs.

The expected files (tests/data/export) are checked here by independent readers:
Pillow's GIMP palette reader, Python's JSON reader, the C and C++ compilers with the
header included in a program that prints what it holds, and plain parsing of the hex
list and JASC-PAL palette, each against the saved log as Python reads it. The
command-line cases (export_cases.py, which every home with a command line runs) then
make sure that the program writes exactly those bytes.

    export_test.py --vgamix P --headless P --work DIR CASE
    export_test.py --list
"""

import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import export_cases  # noqa: E402
from cases import Cases, Failure, main, skip  # noqa: E402
from export_cases import DATA, SAVED_LOG, expected, parse_log, read  # noqa: E402

WAIT = 60

CASES = Cases()
case = CASES


class ExportRun:
    """The options, and a scratch folder of the case's own."""

    def __init__(self, options, name):
        self.options = options
        os.makedirs(options.work, exist_ok=True)
        self.folder = tempfile.mkdtemp(prefix=name + "-", dir=options.work)

    def stop(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def saved_colours():
    return parse_log(read(SAVED_LOG))


def check(what, got, wanted):
    if got != wanted:
        raise Failure(f"{what}: got {got!r}, expected {wanted!r}")


@case
def command_line(run):
    """Each format of the saved log and of an empty one, the default logs, broken logs
    with their lines, and the usage, byte for byte."""
    def export(arguments, cwd, output=None):
        result = subprocess.run([run.options.vgamix, "export"] + arguments, cwd=cwd, stdin=subprocess.DEVNULL,
                                stdout=output or subprocess.PIPE, stderr=subprocess.PIPE, timeout=WAIT,
                                env={key: value for key, value in os.environ.items() if key != "DISPLAY"})
        return result.returncode, result.stdout or b"", result.stderr
    return export_cases.command_cases(export, run.folder, lambda name: name)


@case
def saved_log_is_the_mixers(run):
    """The saved log is what the mixer writes for the saves: the exports are tested on
    the real thing."""
    folder = run.folder
    subprocess.run([run.options.headless, "--dir", folder] + export_cases.save_words(), check=True,
                   stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
    if read(os.path.join(folder, "COLORS.TXT")) != read(SAVED_LOG):
        raise Failure("the mixer's log of the saves differs from tests/data/export/saved.txt")
    check("exported from the mixer's folder", subprocess.run(
        [run.options.vgamix, "export", "json"], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
        timeout=WAIT).stdout, expected("colours", "json"))


@case
def gimp_palette(run):
    """Pillow reads the GIMP palette back; each name is the description, cut only where
    a line would pass Pillow's 100 bytes."""
    from PIL import GimpPaletteFile
    colours = saved_colours()
    for stem, wanted in [("colours", colours), ("empty", [])]:
        data = expected(stem, "gpl")
        palette, mode = GimpPaletteFile.GimpPaletteFile(io.BytesIO(data)).getpalette()
        check("mode", mode, "RGB")
        triples = [tuple(palette[i:i + 3]) for i in range(0, len(palette), 3)]
        # Pillow 9.4 counts the Name and Columns lines as entries of their own; later
        # versions do not.
        rgb = [colour["rgb"] for colour in wanted]
        if triples[2:2 + len(rgb)] != rgb and triples[:len(rgb)] != rgb:
            raise Failure(f"{stem}.gpl: Pillow read {triples[:len(rgb) + 2]}, expected {rgb}")
        lines = data.split(b"\n")
        check(f"{stem}.gpl header", lines[:3], [b"GIMP Palette", b"Name: vgamix colours", b"Columns: 16"])
        check(f"{stem}.gpl ends", lines[-1], b"")
        for line, colour in zip(lines[3:-1], wanted):
            if len(line) + 1 > 100:
                raise Failure(f"{stem}.gpl: a line of {len(line) + 1} bytes: {line!r}")
            numbers, _, name = line.decode("utf-8").partition("\t")
            check("numbers", tuple(int(n) for n in numbers.split()), colour["rgb"])
            check("aligned numbers", numbers, "%3d %3d %3d" % colour["rgb"])
            description = colour["description"]
            if not description.startswith(name) or (name != description and
                                                    len((numbers + "\t" + name).encode()) < 90):
                raise Failure(f"name {name!r} for the description {description!r}")
        check(f"{stem}.gpl colours", len(lines) - 4, len(wanted))


@case
def json_file(run):
    """Python's JSON reader gets each colour's description, levels, value and hex."""
    for stem, wanted in [("colours", saved_colours()), ("empty", [])]:
        got = json.loads(expected(stem, "json").decode("utf-8"))
        check(f"{stem}.json", got, [
            {"description": colour["description"], "blue": colour["blue"], "green": colour["green"],
             "red": colour["red"], "palette": colour["palette"], "hex": "%02x%02x%02x" % colour["rgb"]}
            for colour in wanted])
        for entry in got:
            check("the order of the names", list(entry), ["description", "blue", "green", "red", "palette", "hex"])


@case
def hex_and_pal(run):
    """The hex list and the JASC-PAL palette hold the 8-bit colours, in their line ends."""
    for stem, wanted in [("colours", saved_colours()), ("empty", [])]:
        rgb = [colour["rgb"] for colour in wanted]
        hex_list = expected(stem, "hex")
        check(f"{stem}.hex", hex_list, "".join("%02x%02x%02x\n" % colour for colour in rgb).encode())
        pal = expected(stem, "pal")
        check(f"{stem}.pal line ends", pal.count(b"\r\n"), pal.count(b"\n"))
        lines = pal.decode("ascii").split("\r\n")
        check(f"{stem}.pal header", lines[:3], ["JASC-PAL", "0100", str(len(rgb))])
        check(f"{stem}.pal colours", [tuple(int(n) for n in line.split()) for line in lines[3:-1]], rgb)
        check(f"{stem}.pal ends", lines[-1], "")


PROGRAM = r"""
#include <stdio.h>
#include "colours.h"
#include "colours.h" /* twice: the guard keeps it whole */

int main(void)
{
    unsigned i;
    printf("%d\n", (int)VGAMIX_COLOUR_COUNT);
#if VGAMIX_COLOUR_COUNT > 0
    for (i = 0; i < sizeof vgamix_colours / sizeof vgamix_colours[0]; ++i)
        printf("%d %d %d %ld\n", vgamix_colours[i][0], vgamix_colours[i][1], vgamix_colours[i][2],
               vgamix_palette_values[i]);
    if (sizeof vgamix_palette_values / sizeof vgamix_palette_values[0] != VGAMIX_COLOUR_COUNT)
        return 1;
#else
    (void)i;
#endif
    return 0;
}
"""

COMPILERS = [
    ["gcc", "-x", "c", "-std=c89", "-pedantic"],
    ["gcc", "-x", "c", "-std=c99", "-pedantic"],
    ["g++", "-x", "c++", "-std=c++98", "-pedantic"],
    ["g++", "-x", "c++", "-std=c++17", "-pedantic"],
]


@case
def c_header(run):
    """The header compiles as C89 and as C++ with every warning fatal, also with no
    colour saved, and a program built with it prints the log's levels and values: the
    DAC's order (red, green, blue) and the PALETTE values as long."""
    for stem, wanted in [("colours", saved_colours()), ("empty", [])]:
        here = os.path.join(run.folder, stem)
        os.mkdir(here)
        shutil.copy(os.path.join(DATA, f"{stem}.h"), os.path.join(here, "colours.h"))
        with open(os.path.join(here, "main.c"), "w") as source:
            source.write(PROGRAM)
        lines = [str(len(wanted))] + ["%d %d %d %d" % (colour["red"], colour["green"], colour["blue"],
                                                       colour["palette"]) for colour in wanted]
        for compiler in COMPILERS:
            built = subprocess.run(compiler + ["-Wall", "-Wextra", "-Werror", "-o", "main", "main.c"], cwd=here,
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
            if built.returncode != 0:
                raise Failure(f"{stem}.h with {' '.join(compiler)}: {built.stderr.decode(errors='replace')}")
            ran = subprocess.run(["./main"], cwd=here, stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
            check(f"{stem}.h with {' '.join(compiler)}: status", ran.returncode, 0)
            check(f"{stem}.h with {' '.join(compiler)}", ran.stdout.decode().splitlines(), lines)


def export_of(run, format, log):
    """What `vgamix export FORMAT LOG` writes, as its user gets it."""
    result = subprocess.run([run.options.vgamix, "export", format, log], stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=WAIT)
    if result.returncode != 0:
        raise Failure(f"export {format} {log}: status {result.returncode}, {result.stderr!r}")
    return result.stdout


def write_log(run, name, colours):
    """A log of (description, blue, green, red) records in the case's folder."""
    path = os.path.join(run.folder, name)
    with open(path, "wb") as log:
        log.write(b"'\r\n" + b"".join(export_cases.record(*colour) for colour in colours))
    return path


def many_colours(count):
    """`count` different colours, described by their number."""
    return [(f"colour {i}", i % 64, (i // 64) % 64, (i * 7) % 64) for i in range(count)]


# The saved log, one of no records, and one of more colours than the 15 attributes.
def code_logs(run):
    return [("colours", SAVED_LOG), ("empty", write_log(run, "empty.txt", [])),
            ("twenty", write_log(run, "twenty.txt", many_colours(20)))]


def cp437_lines(what, data):
    """The text's lines: CR LF ends throughout, code page 437."""
    if not data.endswith(b"\r\n") or data.count(b"\n") != data.count(b"\r\n") or data.count(b"\r") != data.count(b"\n"):
        raise Failure(f"{what}: not CR LF line ends throughout")
    return data.decode("cp437").split("\r\n")[:-1]


def read_basic(what, data):
    """Reads the BASIC program statement by statement as QBasic would run it:
    SCREEN 12, PALETTE attribute, value, a label, DATA, and comments. Returns the
    PALETTE statements ({attribute: (value, comment)}) and what READ gets after
    RESTORE of the label."""
    screen = None
    palette = {}
    data_values = []
    labels = {}
    for number, line in enumerate(cp437_lines(what, data), 1):
        where = f"{what}:{number}: {line!r}"
        if len(line) > 255:
            raise Failure(f"{where}: longer than a QBasic line")
        if line.startswith("'"):
            continue
        if line == "SCREEN 12":
            screen = 12
            continue
        match = re.fullmatch(r"([A-Za-z][A-Za-z0-9.]*):", line)
        if match:
            labels[match.group(1)] = len(data_values)
            continue
        match = re.fullmatch(r"PALETTE (\d+), (\d+)(?: ' (.*))?", line)
        if match:
            attribute, value = int(match.group(1)), int(match.group(2))
            if screen != 12:
                raise Failure(f"{where}: PALETTE before SCREEN 12")
            if not 0 <= attribute <= 15 or value & ~0x3F3F3F:
                raise Failure(f"{where}: an illegal function call in SCREEN 12")
            palette[attribute] = (value, match.group(3) or "")
            continue
        match = re.fullmatch(r"DATA (\d+(?:, \d+)*)", line)
        if match:
            data_values += [int(value) for value in match.group(1).split(", ")]
            continue
        raise Failure(f"{where}: no statement of the program")
    if "vgamixColours" not in labels:
        raise Failure(f"{what}: no label vgamixColours")
    read_from = data_values[labels["vgamixColours"]:]
    count = read_from[0]
    if len(read_from) != count + 1:
        raise Failure(f"{what}: DATA holds {len(read_from) - 1} values after the count {count}")
    return palette, read_from[1:]


@case
def basic_program(run):
    """The BASIC program read statement by statement (no QBasic runs here): SCREEN 12,
    PALETTE for attributes 1 to 15 in saving order, each with its description, the
    background left alone, and every value as DATA after its count."""
    for stem, log in code_logs(run):
        colours = parse_log(read(log))
        data = export_of(run, "bas", log)
        if stem != "twenty":
            check(f"{stem}.bas", data, expected(stem, "bas"))
        palette, values = read_basic(f"{stem}.bas", data)
        check(f"{stem}.bas PALETTE", palette, {
            i + 1: (colour["palette"], colour["description"].rstrip(" ")) for i, colour in enumerate(colours[:15])})
        check(f"{stem}.bas DATA", values, [colour["palette"] for colour in colours])


PASCAL_PROGRAM = """program ShowColours;
uses VgaColrs;
var
  I: Integer;
begin
  WriteLn(VgamixColourCount, ' ', VgamixSetCount);
{$IFDEF COLOURS}
  for I := 1 to VgamixColourCount do
    WriteLn(VgamixColours[I].Red, ' ', VgamixColours[I].Green, ' ', VgamixColours[I].Blue, ' ',
            VgamixPaletteValues[I]);
{$ENDIF}
  for I := 0 to 15 do
    Write(VgamixDacRegisters[I], ' ');
  WriteLn
end.
"""

REGISTERS = [0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63]


@case
def pascal_unit(run):
    """The unit compiles with Free Pascal in Turbo Pascal mode, warnings fatal, and a
    program that uses it prints the saved levels and values and the attributes' DAC
    registers."""
    if shutil.which("fpc") is None:
        if os.getuid() == 0:
            raise Failure("fpc is missing although scripts/install-deps.sh runs as root")
        return skip("fpc is not installed (apt-get install fp-compiler)")
    for stem, log in code_logs(run):
        colours = parse_log(read(log))
        data = export_of(run, "pas", log)
        if stem != "twenty":
            check(f"{stem}.pas", data, expected(stem, "pas"))
        cp437_lines(f"{stem}.pas", data)
        here = os.path.join(run.folder, stem)
        os.mkdir(here)
        with open(os.path.join(here, "vgacolrs.pas"), "wb") as unit:
            unit.write(data)
        with open(os.path.join(here, "show.pas"), "w") as program:
            program.write(PASCAL_PROGRAM)
        built = subprocess.run(["fpc", "-Mtp", "-vw", "-Sew"] + (["-dCOLOURS"] if colours else []) + ["show.pas"],
                               cwd=here, stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
        if built.returncode != 0:
            raise Failure(f"{stem}.pas with fpc -Mtp: {built.stdout.decode(errors='replace')}")
        ran = subprocess.run(["./show"], cwd=here, stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
        check(f"{stem}.pas: what the program prints", ran.stdout.decode().splitlines(),
              [f"{len(colours)} {min(len(colours), 15)}"] +
              ["%d %d %d %d" % (c["red"], c["green"], c["blue"], c["palette"]) for c in colours] +
              [" ".join(str(r) for r in REGISTERS) + " "])


@case
def nasm_include(run):
    """NASM assembles the include file in a program (warnings fatal), also with no
    colour saved; every label it defines begins with vgamix_, and the colours are the
    levels in the DAC's order. (DOSBox runs it: tests/dos/code_test.py.)"""
    if shutil.which("nasm") is None:
        if os.getuid() == 0:
            raise Failure("nasm is missing although scripts/install-deps.sh runs as root")
        return skip("nasm is not installed (apt-get install nasm)")
    for stem, log in code_logs(run):
        colours = parse_log(read(log))
        data = export_of(run, "asm", log)
        if stem != "twenty":
            check(f"{stem}.asm", data, expected(stem, "asm"))
        cp437_lines(f"{stem}.asm", data)
        here = os.path.join(run.folder, stem)
        os.mkdir(here)
        with open(os.path.join(here, "colours.asm"), "wb") as include:
            include.write(data)
        with open(os.path.join(here, "main.asm"), "w") as program:
            program.write("        org 0x100\n        call vgamix_set_palette\n        ret\n"
                          "%include \"colours.asm\"\n")
        built = subprocess.run(["nasm", "-f", "bin", "-w+all", "-w+error", "-o", "main.com", "main.asm"], cwd=here, stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
        if built.returncode != 0:
            raise Failure(f"{stem}.asm with nasm: {built.stderr.decode(errors='replace')}")
        # Every label and constant it defines is vgamix_'s (or local to one).
        labels = re.findall(r"^([A-Za-z_.$?@~#][\w.$?@~#]*):", data.decode("cp437"), re.M)
        equates = re.findall(r"^([A-Za-z_][\w]*) equ ", data.decode("cp437"), re.M)
        for name in labels + equates:
            if not (name.startswith("vgamix_") or name.startswith(".")):
                raise Failure(f"{stem}.asm defines {name}, not prefixed vgamix_")
        if re.search(r"^\s*(org|section|segment|bits)\b", data.decode("cp437"), re.M | re.I):
            raise Failure(f"{stem}.asm sets org, a section or bits of the program's own")
        with open(os.path.join(here, "main.com"), "rb") as program:
            binary = program.read()
        table = bytes(level for c in colours for level in (c["red"], c["green"], c["blue"]))
        if colours and table not in binary:
            raise Failure(f"{stem}.asm: the program holds no table of the levels {table!r}")
        if bytes(REGISTERS) not in binary:
            raise Failure(f"{stem}.asm: the program holds no table of the DAC registers")


ROUTINE_PROGRAM = r"""
#include <stdio.h>
static void record(unsigned port, unsigned value)
{
    printf("%X %u\n", port, value);
}
#define VGAMIX_OUTPORT(port, value) record(port, value)
#include "colours.h"

int main(void)
{
    (void)record; /* with no colour saved the routine has nothing to write */
    vgamix_set_palette();
    return 0;
}
"""

NO_MACRO_PROGRAM = r"""
#include "colours.h"
int main(void)
{
    vgamix_set_palette();
    return 0;
}
"""


@case
def c_routine(run):
    """With VGAMIX_OUTPORT defined the header's routine writes, for attributes 1 to 15
    in turn, the attribute's DAC register to 3C8h and its colour's red, green and blue
    to 3C9h; it compiles as C89 to C++17, warnings fatal. Without the macro there is no
    routine to call."""
    for stem, log in code_logs(run):
        colours = parse_log(read(log))
        here = os.path.join(run.folder, stem)
        os.mkdir(here)
        with open(os.path.join(here, "colours.h"), "wb") as header:
            header.write(export_of(run, "c", log))
        wanted = []
        for attribute, colour in enumerate(colours[:15], 1):
            wanted += [f"3C8 {REGISTERS[attribute]}"] + [f"3C9 {colour[c]}" for c in ("red", "green", "blue")]
        for name, source in (("routine.c", ROUTINE_PROGRAM), ("none.c", NO_MACRO_PROGRAM)):
            with open(os.path.join(here, name), "w") as program:
                program.write(source)
        for compiler in COMPILERS:
            built = subprocess.run(compiler + ["-Wall", "-Wextra", "-Werror", "-o", "routine", "routine.c"], cwd=here,
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
            if built.returncode != 0:
                raise Failure(f"{stem}.h with {' '.join(compiler)}: {built.stderr.decode(errors='replace')}")
            ran = subprocess.run(["./routine"], cwd=here, stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
            check(f"{stem}.h with {' '.join(compiler)}: the port writes", ran.stdout.decode().splitlines(), wanted)
            unset = subprocess.run(compiler + ["-o", "none", "none.c"], cwd=here, stdin=subprocess.DEVNULL,
                                   capture_output=True, timeout=WAIT)
            if unset.returncode == 0:
                raise Failure(f"{stem}.h with {' '.join(compiler)}: vgamix_set_palette is there without VGAMIX_OUTPORT")


@case
def dac_bytes(run):
    """Three bytes a colour, red, green, blue, 0 to 63, nothing else; none for no colour."""
    for stem, log in code_logs(run):
        colours = parse_log(read(log))
        data = export_of(run, "dac", log)
        if stem != "twenty":
            check(f"{stem}.dac", data, expected(stem, "dac"))
        check(f"{stem}.dac", data, bytes(level for c in colours for level in (c["red"], c["green"], c["blue"])))


def png_strip_complaint(image, colours):
    """None when the image is the strip of the colours: 8 x 8 a colour, side by side."""
    rgb = image.convert("RGB")
    if rgb.size != (8 * len(colours), 8):
        return f"{rgb.size}, not {8 * len(colours)} x 8"
    pixels = rgb.load()
    for index, colour in enumerate(colours):
        shown = {pixels[x, y] for x in range(8 * index, 8 * index + 8) for y in range(8)}
        if shown != {colour["rgb"]}:
            return f"square {index} shows {sorted(shown)}, expected {colour['rgb']}"
    return None


@case
def png_strip(run):
    """Pillow reads the strip back: indexed with the colours as its palette, in saving
    order, up to 256 colours; truecolour past that, the same squares."""
    from PIL import Image
    strips = [("colours", SAVED_LOG), ("256", write_log(run, "256.txt", many_colours(256))),
              ("257", write_log(run, "257.txt", many_colours(257))), ("one", write_log(run, "one.txt", [("", 1, 2, 3)]))]
    for stem, log in strips:
        colours = parse_log(read(log))
        data = export_of(run, "png", log)
        if stem == "colours":
            check("colours.png", data, expected("colours", "png"))
        with Image.open(io.BytesIO(data)) as image:
            image.load()
            check(f"{stem}.png mode", image.mode, "P" if len(colours) <= 256 else "RGB")
            if image.mode == "P":
                palette = image.getpalette()[:3 * len(colours)]
                check(f"{stem}.png palette", [tuple(palette[i:i + 3]) for i in range(0, len(palette), 3)],
                      [colour["rgb"] for colour in colours])
                check(f"{stem}.png indexes", [image.getpixel((8 * i + 7, 7)) for i in range(len(colours))],
                      list(range(len(colours))))
            complaint = png_strip_complaint(image, colours)
            if complaint:
                raise Failure(f"{stem}.png: {complaint}")
    result = subprocess.run([run.options.vgamix, "export", "png", write_log(run, "none.txt", [])],
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
    check("a PNG of no colours", (result.returncode, result.stdout, result.stderr), (1, b"", export_cases.NO_EMPTY_PNG))


GIMP_SCRIPT = """
(let* ((image (car (file-png-load RUN-NONINTERACTIVE "%(png)s" "%(png)s")))
       (drawable (car (gimp-image-get-active-drawable image)))
       (port (open-output-file "%(out)s")))
  (write (list (car (gimp-image-base-type image)) (car (gimp-image-width image))
               (car (gimp-image-height image))) port)
  (newline port)
  (write (gimp-image-get-colormap image) port)
  (newline port)
  (let loop ((x 4))
    (if (< x (car (gimp-image-width image)))
        (begin (write (gimp-drawable-get-pixel drawable x 4) port) (newline port) (loop (+ x 8)))))
  (close-output-port port))
"""


@case
def png_in_gimp(run):
    """GIMP loads the strip (in batch mode) as an indexed image of the colours."""
    if shutil.which("gimp") is None:
        if os.getuid() == 0:
            raise Failure("gimp is missing although scripts/install-deps.sh runs as root")
        return skip("gimp is not installed (apt-get install gimp)")
    colours = saved_colours()
    png = os.path.join(run.folder, "colours.png")
    with open(png, "wb") as out:
        out.write(export_of(run, "png", SAVED_LOG))
    out = os.path.join(run.folder, "gimp.txt")
    home = os.path.join(run.folder, "home")
    os.mkdir(home)
    ran = subprocess.run(["gimp", "-i", "-d", "-f", "-n", "-b", GIMP_SCRIPT % {"png": png, "out": out},
                          "-b", "(gimp-quit 0)"], stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                         env=dict(os.environ, HOME=home, XDG_CONFIG_HOME=home, XDG_CACHE_HOME=home))
    if not os.path.exists(out):
        raise Failure(f"GIMP read nothing: status {ran.returncode}, {ran.stderr.decode(errors='replace')[-2000:]}")
    with open(out) as answer:
        lines = answer.read().splitlines()
    numbers = [[int(n) for n in re.findall(r"\d+", line)] for line in lines]
    check("GIMP's image: indexed (2), width, height", numbers[0], [2, 8 * len(colours), 8])
    check("GIMP's colour map", numbers[1], [3 * len(colours)] + [v for c in colours for v in c["rgb"]])
    check("GIMP's pixels (their index)", numbers[2:], [[1, i] for i in range(len(colours))])


@case
def binary_not_to_a_terminal(run):
    """dac and png are refused when standard output is a terminal, as compressors do:
    status 2, a message, nothing written; the text formats are not."""
    import pty
    for format in export_cases.FORMATS:
        leader, follower = pty.openpty()
        try:
            result = subprocess.run([run.options.vgamix, "export", format, SAVED_LOG], stdin=subprocess.DEVNULL,
                                    stdout=follower, stderr=subprocess.PIPE, timeout=WAIT)
            os.close(follower)
            shown = b""
            try:
                while True:
                    piece = os.read(leader, 65536)
                    if not piece:
                        break
                    shown += piece
            except OSError:
                pass
        finally:
            os.close(leader)
        if format in export_cases.BINARY:
            name = export_cases.download_name(format)
            title = export_cases.TITLES[format]
            check(f"export {format} to a terminal", (result.returncode, shown, result.stderr),
                  (2, b"", f"vgamix: a {title} is not written to a terminal: send it to a file, as in\n"
                           f"  vgamix export {format} > {name}\n".encode()))
        else:
            check(f"export {format} to a terminal: status", (result.returncode, result.stderr), (0, b""))
            if not shown:
                raise Failure(f"export {format} showed nothing on the terminal")


@case
def pipes_and_fifos(run):
    """A log that can be read only once, a FIFO or standard input through /dev/stdin:
    every format comes out whole (the C header's two arrays and the counting before
    them from one reading), and a broken log still leaves standard output empty."""
    saved = read(SAVED_LOG)
    broken_name, broken, broken_line, broken_what = next(iter(export_cases.broken_logs()))
    fifo = os.path.join(run.folder, "log.fifo")
    os.mkfifo(fifo)

    def through_fifo(arguments, data):
        """`vgamix export ARGUMENTS`, while a thread writes `data` into the FIFO."""
        def feed():
            try:
                with open(fifo, "wb") as end:
                    end.write(data)
            except OSError:
                pass
        feeder = threading.Thread(target=feed, daemon=True)
        feeder.start()
        try:
            result = subprocess.run([run.options.vgamix, "export"] + arguments, stdin=subprocess.DEVNULL,
                                    capture_output=True, timeout=10, cwd=run.folder)
        except subprocess.TimeoutExpired:
            raise Failure(f"export {' '.join(arguments)} from a FIFO did not end within 10 s")
        finally:
            # A reader that never came lets the feeder go.
            while feeder.is_alive():
                try:
                    os.close(os.open(fifo, os.O_RDONLY | os.O_NONBLOCK))
                except OSError:
                    pass
                feeder.join(0.1)
        return result.returncode, result.stdout, result.stderr

    for format in export_cases.FORMATS:
        check(f"export {format} from a FIFO", through_fifo([format, fifo], saved),
              (0, expected("colours", format), b""))
    check("a broken log from a FIFO", through_fifo(["pal", fifo], broken),
          (1, b"", f"vgamix: {fifo}:{broken_line}: {broken_what}\n".encode()))

    for format in ["hex", "c"]:
        piped = subprocess.run(f'cat "$LOG" | "$VGAMIX" export {format} /dev/stdin', shell=True,
                               capture_output=True, timeout=WAIT,
                               env=dict(os.environ, LOG=SAVED_LOG, VGAMIX=run.options.vgamix))
        check(f"cat log | vgamix export {format} /dev/stdin", (piped.returncode, piped.stdout, piped.stderr),
              (0, expected("colours", format), b""))


def add_arguments(parser):
    parser.add_argument("--vgamix")
    parser.add_argument("--headless")


if __name__ == "__main__":
    sys.exit(main(CASES, add_arguments, ExportRun))
