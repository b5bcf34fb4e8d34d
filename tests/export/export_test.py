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
import shutil
import subprocess
import sys
import tempfile
import threading

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import export_cases  # noqa: E402
from cases import Cases, Failure, main  # noqa: E402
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
