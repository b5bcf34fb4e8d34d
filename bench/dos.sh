#!/usr/bin/env bash
# The DOS build: the size of VGAMIX.COM, and the time a user waits for its start-up in
# DOSBox at cycles=fixed 3000 (roughly a 386SX): from DOS's EXEC of the program to its
# first poll of the keys, measured by STARTUP.COM with the PIT over many runs: with an
# empty folder, after a run that saved three colours, and so beside a backup; beside the
# floor, FLOOR.COM (a plain program that sets the mode and the palette and writes the
# same finished picture from data made at build time, with the 386's word and dword
# stores where a run allows), FLOORBYT.COM (the same picture a byte at a time), and
# FLOORLIT.COM (the earlier
# floor: as many bytes as the screen leaves lit, in one run), timed from EXEC to their
# poll the same way; the move's floor (the log's bytes read and written to the backup by
# plain DOS calls, nothing checked); then one start-up step by step.
# Usage: bench/dos.sh BUILD-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
com=$build/dos/VGAMIX.COM
bench=$build/dos/STARTUP.COM
floor=$build/dos/FLOOR.COM
byte_floor=$build/dos/FLOORBYT.COM
lit_floor=$build/dos/FLOORLIT.COM
byte_plan=$build/bench/dos/floor_bytes_picture.S
plan=$build/bench/dos/floor_picture.S
if [ ! -e "$com" ] || [ ! -e "$bench" ] || [ ! -e "$floor" ] || [ ! -e "$byte_floor" ] || [ ! -e "$lit_floor" ]; then
  echo "dos: $com, $bench, $floor, $byte_floor or $lit_floor is missing (configure with the bench preset)" >&2
  exit 1
fi
bss=$(size -A "$build/dos/VGAMIX.elf" | awk '$1 == ".bss" { print $2 }')
echo "VGAMIX.COM: $(stat -c %s "$com") bytes, ${bss:-0} bytes of .bss cleared at start"
if ! command -v dosbox >/dev/null; then
  echo "dos: dosbox is not installed; no start-up time" >&2
  exit 1
fi
PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 - "$here/../tests/dos" "$bench" "$com" "$floor" "$lit_floor" "$plan" "$byte_floor" "$byte_plan" <<'PYTHON'
import os, shutil, statistics, sys, tempfile
sys.path.insert(0, sys.argv[1])
import dosbox

CYCLES = 3000
PIT_HZ = 1193182
HALF_FRAME_MS = 1000 / 60 / 2
with open(sys.argv[6]) as plan:
    PLAN = plan.readlines()[1][2:].strip()
with open(sys.argv[8]) as plan:
    BYTE_PLAN = plan.readlines()[1][2:].strip()
folder = tempfile.mkdtemp(prefix="vgamix-bench-")
try:
    shutil.copy(sys.argv[2], os.path.join(folder, "STARTUP.COM"))
    shutil.copy(sys.argv[3], os.path.join(folder, "VGAMIX.COM"))
    shutil.copy(sys.argv[4], os.path.join(folder, "FLOOR.COM"))
    shutil.copy(sys.argv[5], os.path.join(folder, "FLOORLIT.COM"))
    shutil.copy(sys.argv[7], os.path.join(folder, "FLOORBYT.COM"))
    box = dosbox.DosBox(folder, ["STARTUP.COM"], cycles=CYCLES)
    try:
        if box.wait_for_exit(600) is None:
            sys.exit("dos: STARTUP.COM did not finish")
    finally:
        box.close()
    figures = {}
    for line in open(os.path.join(folder, "STARTUP.TXT")):
        name, value = line.split()
        figures.setdefault(name, []).append(int(value))
    if "floor-writes" not in figures or "plain-move-beside-backup" not in figures:
        sys.exit("dos: STARTUP.TXT ends early: %s" % sorted(figures))
    if figures["overflow"][0]:
        sys.exit("dos: a timed stretch took longer than the timer's 55 ms round")
    ms = lambda count: count * 1000 / PIT_HZ
    one = lambda name: ms(figures[name][0])
    runs = [ms(count) for count in figures["exec-to-poll"]]
    mode_set = [ms(count) for count in figures["exec-to-mode-set"]]
    floor_runs = [ms(count) for count in figures["floor-exec-to-poll"]]
    byte_floor_runs = [ms(count) for count in figures["byte-floor-exec-to-poll"]]
    lit_floor_runs = [ms(count) for count in figures["lit-floor-exec-to-poll"]]
    saved_runs = [ms(count) for count in figures["saved-run-exec-to-poll"]]
    backup_runs = [ms(count) for count in figures["beside-backup-exec-to-poll"]]
    empty = statistics.median(runs)
    spread = lambda values: "fastest %.2f, slowest %.2f" % (min(values), max(values))
    print("clock: the PIT's channel 2, read just before DOS's EXEC (int 21h 4B00h) of the program and "
          "stopped by an int 16h hook at the program's first poll of the keys; %d runs each, at "
          "cycles=fixed %d, begun at places spread evenly over one of DOSBox's 1 ms slices (it "
          "charges a DOS read or write about 4 cycles a byte, up to the end of the slice it began "
          "in, so one place in the slice would stand for all)" % (len(runs), CYCLES))
    print("start-up with an empty folder, from EXEC to the first poll: median %.2f ms (%s; half a frame is %.1f)"
          % (empty, spread(runs), HALF_FRAME_MS))
    print("  at start VGAMIX.COM writes its drawing calls down and puts them up at the first poll: as its "
          "start-up picture, planned at build time, when they are the start-up's exactly (%s)"
          % ("so in this program's start-up below" if figures["startup-picture"][0] else
             "NOT so in this program's start-up below: drawn call by call"))
    print("  of which from EXEC to the mode set: median %.2f ms" % statistics.median(mode_set))
    floor_median = statistics.median(floor_runs)
    print("  floor, FLOOR.COM, timed the same way: median %.2f ms (%s); it makes the same BIOS mode set "
          "and palette call, loads the finished screen's 16 DAC entries, then writes the same finished "
          "picture from data planned at build time from the golden start-up screen: each lit byte in "
          "one graphics controller setup (%s), in runs of rep movsd/stosd (with a movsw/movsb for the "
          "rest) or a byte, word or dword stored alone, whichever is fewer instructions"
          % (floor_median, spread(floor_runs), PLAN))
    print("  the start %.2fx the floor (goal 1.5x)" % (empty / floor_median))
    byte_median = statistics.median(byte_floor_runs)
    print("  the byte floor, FLOORBYT.COM: median %.2f ms (%s): the same program and picture a byte at a "
          "time (%s), in runs of rep movsb/stosb or a byte stored alone; the start %.2fx it"
          % (byte_median, spread(byte_floor_runs), BYTE_PLAN, empty / byte_median))
    lit_median = statistics.median(lit_floor_runs)
    print("  the earlier floor, FLOORLIT.COM: median %.2f ms (%s): the same mode set and palette calls, "
          "then %d bytes of all ones in one rep stosb, the count of the lit bytes, not their colours; "
          "the start %.2fx it" % (lit_median, spread(lit_floor_runs), figures["lit-bytes"][0], empty / lit_median))
    saved = statistics.median(saved_runs)
    print("after a run that saved three colours (their log to add to a backup yet to be made), timed the same "
          "way: median %.2f ms (%s), %.2fx the start with an empty folder (goal 1.25x), %.2f ms more"
          % (saved, spread(saved_runs), saved / empty, saved - empty))
    beside = statistics.median(backup_runs)
    print("  the same beside a backup of ten earlier colours: median %.2f ms (%s), %.2fx the start with an "
          "empty folder, %.2f ms more" % (beside, spread(backup_runs), beside / empty, beside - empty))
    plain = statistics.median(ms(count) for count in figures["plain-move"])
    plain_beside = statistics.median(ms(count) for count in figures["plain-move-beside-backup"])
    print("  the move's floor, in STARTUP.COM at the same places in a slice, from the first DOS call to the "
          "last: the log opened, read whole in one read and closed, its bytes written to a backup made "
          "for them in one write, the log removed, by plain DOS calls with nothing checked, journaled, "
          "committed or confirmed: median %.2f ms, beside a backup (opened, its end sought, the records "
          "written there) %.2f ms; the start's %.2f ms more is %.2fx it, %.2f ms more beside a backup "
          "%.2fx it" % (plain, plain_beside, saved - empty, (saved - empty) / plain, beside - empty,
                         (beside - empty) / plain_beside))
    print("  in this program: the BIOS mode set %.2f ms and the %d plain byte writes %.2f ms"
          % (one("floor-mode-set"), figures["lit-bytes"][0], one("floor-writes")))
    print("  one start-up step by step:")
    for name, what in (("start-dos", "VGA check, font, break handlers (startDos)"),
                       ("text-clear", "clear of the text screen (left to the mode set)"),
                       ("bios-mode-set", "mode 12h set by the BIOS alone"),
                       ("mode-set-with-palette", "mode set with its palette (setScreenMode)"),
                       ("palette", "default palette again (restoreDefaultPalette)"),
                       ("picture", "title and boxes written down (drawEditorScreen)"),
                       ("reset-colour", "reset colour: palette; levels, frame written down"),
                       ("status-line", "status line, 79 characters, written down"),
                       ("log-open", "log opened and its first line confirmed"),
                       ("picture-shown", "the drawing put up at the first poll"),
                       ("title-text", "the title's 26 characters drawn at once, alone")):
        print("    %-48s %6.2f ms" % (what, one(name)))
finally:
    shutil.rmtree(folder, ignore_errors=True)
PYTHON
