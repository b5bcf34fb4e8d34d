#!/usr/bin/env bash
# The DOS build: the size of VGAMIX.COM, and the time to draw the start-up screen in
# DOSBox at cycles=fixed 3000 (roughly a 386SX), measured by DRAWBNCH.COM with the
# BIOS tick counter. Usage: bench/dos.sh BUILD-DIR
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
TICK_MS = 1000 / (1193182 / 65536)  # one BIOS tick, about 54.9 ms
folder = tempfile.mkdtemp(prefix="vgamix-bench-")
try:
    shutil.copy(sys.argv[2], os.path.join(folder, "DRAWBNCH.COM"))
    box = dosbox.DosBox(folder, ["DRAWBNCH.COM"], cycles=CYCLES)
    try:
        if box.wait_for_exit(600) is None:
            sys.exit("dos: DRAWBNCH.COM did not finish")
    finally:
        box.close()
    words = open(os.path.join(folder, "DRAWBNCH.TXT")).read().split()
    draws, ticks = int(words[0]), int(words[2])
    print("start-up screen at cycles=fixed %d: %.1f ms a draw (%d draws in %d BIOS ticks)"
          % (CYCLES, ticks * TICK_MS / draws, draws, ticks))
finally:
    shutil.rmtree(folder, ignore_errors=True)
PYTHON
