#!/usr/bin/env bash
# Where VGAMIX.COM's start-up spends its time, for a person looking for it (not part of
# `make bench`): PROF.COM runs it through DOS's EXEC in DOSBox at cycles=fixed 3000, in
# an empty folder, after a run that saved three colours, and beside a backup of ten.
# Method: an int 21h hook notes every DOS call from EXEC to the first key poll with the
# PIT's channel 2 read on the way in and on the way out, so each call's time inside DOS
# and the time of the program's own code before it are told apart (medians of 8 runs;
# the hook's own few instructions count as the program's); then the timer's IRQ 0 at
# about 8 kHz notes the program's IP up to its first key poll (not the way out that
# follows) over 40 more runs of each, by routine, each
# sample worth the empty start's traced time over its samples (a sample just
# after a DOS call is time DOS took: DOSBox delivers the interrupt there).
# Read with it: DOSBox charges a DOS read or write about 4 cycles a byte, but no further
# than the end of its current 1 ms slice (3000 cycles here), so a large transfer often
# ends at a slice's end, and time saved before it is taken up by it.
# Usage: bench/dos/profile.sh BUILD-DIR [--all]   (--all lists the empty start's calls too)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
for file in PROF.COM VGAMIX.COM VGAMIX.elf; do
  if [ ! -e "$build/dos/$file" ]; then
    echo "profile: $build/dos/$file is missing (configure with the bench preset)" >&2
    exit 1
  fi
done
PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 - "$here/../../tests/dos" "$build/dos" "${2:-}" <<'PYTHON'
import bisect, collections, os, shutil, statistics, subprocess, sys, tempfile
sys.path.insert(0, sys.argv[1])
import dosbox

programs, list_all = sys.argv[2], sys.argv[3] == "--all"
PIT_HZ = 1193182
NAMES = {0x3C: "create", 0x3D: "open", 0x3E: "close", 0x3F: "read", 0x40: "write", 0x41: "remove",
         0x42: "seek", 0x43: "attributes", 0x68: "commit", 0x0D: "flush buffers", 0x5A: "temporary file",
         0x59: "extended error", 0x25: "set vector", 0x35: "get vector"}
folder = tempfile.mkdtemp(prefix="vgamix-profile-")
try:
    for name in ("PROF.COM", "VGAMIX.COM"):
        shutil.copy(os.path.join(programs, name), folder)
    box = dosbox.DosBox(folder, ["PROF.COM"], cycles=3000)
    try:
        if box.wait_for_exit(600) is None:
            sys.exit("profile: PROF.COM did not finish")
    finally:
        box.close()
    lines = open(os.path.join(folder, "PROF.TXT")).read().split("\n")
finally:
    shutil.rmtree(folder, ignore_errors=True)

runs = collections.defaultdict(list)
samples = collections.defaultdict(collections.Counter)
elsewhere = {}
for line in lines:
    part = line.split()
    if not part:
        continue
    if part[0] == "run":
        runs[part[1]].append({"exec": int(part[3]), "poll": int(part[4]), "calls": []})
    elif part[0] == "call" and int(part[3]) != 0:  # AX 0: EXEC's own return, after the poll
        runs[part[1]][-1]["calls"].append(tuple(map(int, part[3:9])))
    elif part[0] == "sample":
        samples[part[1]][int(part[2])] += int(part[3])
    elif part[0] == "elsewhere":
        elsewhere[part[1]] = int(part[2])

ms = lambda count: count * 1000 / PIT_HZ
since = lambda earlier, later: (earlier - later) & 0xFFFF  # the counter counts down
symbols = []
for line in subprocess.run(["nm", "-C", "-S", os.path.join(programs, "VGAMIX.elf")],
                           capture_output=True, text=True, check=True).stdout.splitlines():
    part = line.split(None, 3)
    if len(part) == 4 and part[2] in "tTwW":
        symbols.append((int(part[0], 16), int(part[1], 16), part[3]))
symbols.sort()
starts = [symbol[0] for symbol in symbols]

def routine(address):
    i = bisect.bisect_right(starts, address) - 1
    if i >= 0 and address < symbols[i][0] + symbols[i][1]:
        return symbols[i][2]
    return "at %04Xh (the start-up stub's calls)" % address

print("clock: the PIT's channel 2; a DOS call's time from the hook's entry to its return, the program's "
      "own time from the return of the call before (or EXEC) to the next; medians of %d runs at "
      "cycles=fixed 3000" % len(runs["empty"]))
totals = {}
for scenario, found in runs.items():
    count = len(found[0]["calls"])
    same = [run for run in found if len(run["calls"]) == count]
    first_file = next(i for i, call in enumerate(same[0]["calls"]) if call[0] >> 8 not in (0x25, 0x35))
    own = inside = 0.0
    table = []
    for i in range(count):
        before = statistics.median(since(run["calls"][i - 1][5] if i else run["exec"], run["calls"][i][4])
                                   for run in same)
        within = statistics.median(since(run["calls"][i][4], run["calls"][i][5]) for run in same)
        if i > first_file:
            own += before
        if i >= first_file:
            inside += within
        ax, bx, cx = same[0]["calls"][i][:3]
        table.append("  %3d %-15s AX %04X BX %-3d CX %-4d own code before %6.3f ms, inside DOS %6.3f ms"
                     % (i, NAMES.get(ax >> 8, "?"), ax, bx, cx, ms(before), ms(within)))
    own += statistics.median(since(run["calls"][-1][5], run["poll"]) for run in same)
    total = statistics.median(since(run["exec"], run["poll"]) for run in same)
    files = count - first_file
    totals[scenario] = (ms(total), ms(own), ms(inside), files)
    print("%s: EXEC to poll %.3f ms; %d DOS calls for the log; after the first: own code %.3f ms, inside DOS "
          "%.3f ms" % (scenario, ms(total), files, ms(own), ms(inside)))
    if scenario != "empty" or list_all:
        print("\n".join(table[first_file:]))
for scenario, (total, own, inside, files) in totals.items():
    if scenario != "empty":
        empty = totals["empty"]
        print("%s minus empty: %+.3f ms, of which own code %+.3f, inside DOS %+.3f; %+d DOS calls"
              % (scenario, total - empty[0], own - empty[1], inside - empty[2], files - empty[3]))
base = collections.Counter()
for address, hits in samples["empty"].items():
    base[routine(address + 8)] += hits
for scenario in samples:
    per = collections.Counter()
    for address, hits in samples[scenario].items():
        per[routine(address + 8)] += hits
    # A sample's worth, the same in every start: the empty start's time over its samples.
    each = each_empty = totals["empty"][0] / (sum(base.values()) + elsewhere["empty"])
    print("sampled %s (%d samples; ms of the start, and beside it the difference from the empty start):"
          % (scenario, sum(per.values())))
    for name, hits in per.most_common(18):
        print("  %7.3f ms %+7.3f  %s" % (hits * each, hits * each - base.get(name, 0) * each_empty, name[:90]))
PYTHON
