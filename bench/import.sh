#!/usr/bin/env bash
# vgamix import as a user waits for it: the import of a GIMP palette of 256 named colours
# into a fresh folder's COLORS.TXT (the process from its start to its end, the sync
# included), beside `wc -l` of the same file and `vgamix --version` (the program's own
# start), the median of 21 runs each, timed from this script. Then VGACONV.COM in DOSBox
# at cycles=fixed 3000 (roughly a 386SX): the time from one command of a batch file to
# the next for an import of the same palette and exports of it (VGACONV EXPORT runs
# VGAEXP.COM, so beside VGAEXP typed alone), and for its start alone (VGACONV /?),
# beside an empty .COM that only ends and two of them (the floors: DOS loading one
# program, and two), each the difference between a batch of 40 runs and one of none,
# over the host's clock.
# Usage: bench/import.sh BUILD-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
vgamix=$build/vgamix
conv=$build/dos/VGACONV.COM
exporter=$build/dos/VGAEXP.COM
if [ ! -x "$vgamix" ]; then
  echo "import: $vgamix is missing" >&2
  exit 1
fi
PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 - "$here/../tests/dos" "$vgamix" "$conv" "$exporter" <<'PYTHON'
import os, random, shutil, statistics, subprocess, sys, tempfile, time

RUNS = 21
DOS_RUNS = 40
CYCLES = 3000
vgamix, conv, exporter = sys.argv[2], sys.argv[3], sys.argv[4]
generator = random.Random(256)
palette = b"GIMP Palette\nName: 256 colours\nColumns: 16\n#\n" + b"".join(
    b"%3d %3d %3d\tcolour number %d\n" % (generator.randrange(256), generator.randrange(256),
                                         generator.randrange(256), i) for i in range(256))
scratch = tempfile.mkdtemp(prefix="vgamix-bench-import-")


def timed(command, cwd):
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1000


try:
    path = os.path.join(scratch, "P256.GPL")
    with open(path, "wb") as file:
        file.write(palette)
    imports, counts, starts = [], [], []
    for run in range(RUNS):
        folder = os.path.join(scratch, "run%d" % run)
        os.mkdir(folder)
        imports.append(timed([vgamix, "import", path], folder))
        counts.append(timed(["wc", "-l", path], folder))
        starts.append(timed([vgamix, "--version"], folder))
    print("import of a GIMP palette of 256 colours (%d bytes) into a new COLORS.TXT: median %.2f ms over %d runs "
          "(fastest %.2f); wc -l of the same file: median %.2f ms; vgamix --version (the program's start, "
          "its libraries loaded): median %.2f ms"
          % (len(palette), statistics.median(imports), RUNS, min(imports), statistics.median(counts),
             statistics.median(starts)))
    if not os.path.exists(conv) or not os.path.exists(exporter) or shutil.which("dosbox") is None:
        sys.exit("import: no VGACONV.COM, no VGAEXP.COM or no dosbox; no DOS figures")
    sys.path.insert(0, sys.argv[1])
    import dosbox
    dos = os.path.join(scratch, "dos")
    os.mkdir(dos)
    shutil.copy(conv, os.path.join(dos, "VGACONV.COM"))
    shutil.copy(exporter, os.path.join(dos, "VGAEXP.COM"))
    shutil.copy(path, os.path.join(dos, "P256.GPL"))
    with open(os.path.join(dos, "EMPTY.COM"), "wb") as file:
        file.write(b"\xb8\x00\x4c\xcd\x21")  # mov ax, 4C00h; int 21h
    subprocess.run([vgamix, "import", "P256.GPL"], cwd=dos, check=True, stdout=subprocess.DEVNULL)
    os.rename(os.path.join(dos, "COLORS.TXT"), os.path.join(dos, "LOG.TXT"))

    def batch(commands, count):
        box = dosbox.DosBox(dos, commands * count, cycles=CYCLES)
        start = time.perf_counter()
        try:
            if box.wait_for_exit(600) is None:
                sys.exit("import: DOSBox did not end")
        finally:
            box.close()
        return time.perf_counter() - start

    none = statistics.median(batch(["rem"], 1) for _ in range(3))
    # Each import into a new log: the one before is deleted, and the floor deletes too.
    cases = [("an empty .COM (the floor)", ["EMPTY.COM"]),
             ("VGACONV /? > NUL, its start and usage", ["VGACONV /? > NUL"]),
             ("VGACONV IMPORT --dry-run P256.GPL > NUL", ["VGACONV IMPORT --dry-run P256.GPL > NUL"]),
             ("two empty .COMs (the floor of a program that runs another)", ["EMPTY.COM", "EMPTY.COM"]),
             ("VGACONV EXPORT GPL LOG.TXT > NUL", ["VGACONV EXPORT GPL LOG.TXT > NUL"]),
             ("VGAEXP GPL LOG.TXT > NUL, the exporter alone", ["VGAEXP GPL LOG.TXT > NUL"]),
             ("VGACONV EXPORT BAS LOG.TXT > NUL", ["VGACONV EXPORT BAS LOG.TXT > NUL"]),
             ("VGACONV EXPORT PNG LOG.TXT > NUL", ["VGACONV EXPORT PNG LOG.TXT > NUL"]),
             ("an empty .COM and del COLORS.TXT (the floor)", ["EMPTY.COM", "del COLORS.TXT"]),
             ("VGACONV IMPORT P256.GPL > NUL and del COLORS.TXT", ["VGACONV IMPORT P256.GPL > NUL", "del COLORS.TXT"])]
    for label, commands in cases:
        each = (batch(commands, DOS_RUNS) - none) / DOS_RUNS * 1000
        print("DOSBox at cycles=fixed %d, %s: %.0f ms a run (%d runs)" % (CYCLES, label, each, DOS_RUNS))
finally:
    shutil.rmtree(scratch, ignore_errors=True)
PYTHON
