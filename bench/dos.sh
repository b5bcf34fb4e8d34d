#!/usr/bin/env bash
# The DOS build: the size of VGAMIX.COM, and the time its start-up takes in DOSBox at
# cycles=fixed 3000 (roughly a 386SX) from the mode set to the first poll of the keys,
# measured by DRAWBNCH.COM with the PIT, whole and step by step.
# Usage: bench/dos.sh BUILD-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
com=$build/dos/VGAMIX.COM
bench=$build/dos/DRAWBNCH.COM
if [ ! -e "$com" ] || [ ! -e "$bench" ]; then
  echo "dos: $com or $bench is missing (configure with -DVGAMIX_DOS=ON)" >&2
  exit 1
fi
echo "VGAMIX.COM: $(stat -c %s "$com") bytes (limit 16384)"
if ! command -v dosbox >/dev/null; then
  echo "dos: dosbox is not installed; no drawing time" >&2
  exit 1
fi
PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 - "$here/../tests/dos" "$bench" <<'PYTHON'
import os, shutil, sys, tempfile
sys.path.insert(0, sys.argv[1])
import dosbox

CYCLES = 3000
PIT_HZ = 1193182
FRAME_MS = 1000 / 60
folder = tempfile.mkdtemp(prefix="vgamix-bench-")
try:
    shutil.copy(sys.argv[2], os.path.join(folder, "DRAWBNCH.COM"))
    box = dosbox.DosBox(folder, ["DRAWBNCH.COM"], cycles=CYCLES)
    try:
        if box.wait_for_exit(600) is None:
            sys.exit("dos: DRAWBNCH.COM did not finish")
    finally:
        box.close()
    figures = {}
    for line in open(os.path.join(folder, "DRAWBNCH.TXT")):
        name, value = line.split()
        figures[name] = int(value)
    if figures["overflow"]:
        sys.exit("dos: a timed stretch took longer than the timer's 55 ms round")
    ms = lambda count: count * 1000 / PIT_HZ
    print("start-up at cycles=fixed %d, from the clear before the mode set to the first poll: "
          "%.2f ms on average over %d runs "
          "(fastest %.2f, slowest %.2f; one frame is %.1f)"
          % (CYCLES, ms(figures["total"] / figures["runs"]), figures["runs"], ms(figures["fastest"]),
             ms(figures["slowest"]), FRAME_MS))
    print("  one start-up step by step:")
    for name, what in (("text-clear", "clear of the text screen (BIOS)"),
                       ("bios-mode-set", "mode 12h set by the BIOS alone"),
                       ("mode-set-with-palette", "mode set with its palette (setScreenMode)"),
                       ("palette", "default palette again (restoreDefaultPalette)"),
                       ("picture", "title and boxes (drawEditorScreen)"),
                       ("title-text", "  of which the title's 26 characters"),
                       ("reset-colour", "reset colour: palette, levels, frame"),
                       ("status-line", "status line, 80 characters"),
                       ("log-open", "log opened and its first line confirmed")):
        print("    %-48s %6.2f ms" % (what, ms(figures[name])))
finally:
    shutil.rmtree(folder, ignore_errors=True)
PYTHON
