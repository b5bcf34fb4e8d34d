#!/usr/bin/env bash
# The start that carries the last run's records into COLORS.BAK, beside its floor: the
# same bytes appended to a copy of the same backup by dd in 1 MiB blocks with one fsync
# (conv=fsync), in the same folder, in the same run. The clock starts as the program (or
# dd) is started and stops when it has ended; the program is vgamix-headless, which runs
# the log-file engine and the file primitives of the desktop over files on this disk,
# started with the keys End: its start, then its end. A start with nothing to move is
# timed too, for what the program costs beside the move. Best of five each. Prints
# figures; judges nothing.
#   bench/start.sh BUILD-DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
headless=$build/vgamix-headless
[ -x "$headless" ] || { echo "start: $headless is not built" >&2; exit 1; }

# On the disk the build is on, not in a memory file system, so that fsync costs what it costs.
scratch=$(mktemp -d "$build/bench-start.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# A log of N records in the program's own form, and a backup of 100 earlier ones.
make_log() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
path, count = sys.argv[1], int(sys.argv[2])
with open(path, "wb") as log:
    log.write(b"'\r\n")
    for i in range(count):
        blue, green, red = i % 64, i // 64 % 64, i // 4096 % 64
        description = ("colour %d" % i).ljust(60).encode("ascii")
        log.write(b"'  DESCRIPTION: " + description + b"\r\n" +
                  b"'  BLUE =  %d    GREEN =  %d    RED =  %d \r\n" % (blue, green, red) +
                  b"'  PALETTE <attribute>,  %d \r\n'\r\n" % (65536 * blue + 256 * green + red))
PY
}

now() { date +%s%N; }

make_log "$scratch/log.0" 0
make_log "$scratch/history" 100
for records in 0 1000 100000; do
  [ "$records" = 0 ] || make_log "$scratch/log.$records" "$records"
done

best_of_five() { # COMMAND...: the least wall time of five runs, in ns, each after its set-up
  local best= took start
  for _ in 1 2 3 4 5; do
    prepare
    sync
    start=$(now)
    "$@" >/dev/null 2>&1
    took=$(( $(now) - start ))
    if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
  done
  echo "$best"
}

mkdir "$scratch/run"
for records in 0 1000 100000; do
  log=$scratch/log.$records
  bytes=$(( $(stat -c %s "$log") - 3 )) # the records, without the first line
  prepare() {
    rm -f "$scratch/run/"COLORS.* "$scratch/run/floor"
    cp "$log" "$scratch/run/COLORS.TXT"
    cp "$scratch/history" "$scratch/run/COLORS.BAK"
    cp "$scratch/history" "$scratch/run/floor"
  }
  ours=$(cd "$scratch/run" && best_of_five "$headless" End)
  prepare
  (cd "$scratch/run" && "$headless" End >/dev/null)
  expected=$(( $(stat -c %s "$scratch/history") + bytes ))
  [ "$(stat -c %s "$scratch/run/COLORS.BAK")" = "$expected" ] || { echo "start: COLORS.BAK is not history + log" >&2; exit 1; }
  if [ "$records" = 0 ]; then
    empty=$ours
    awk -v ns="$ours" 'BEGIN { printf "start with nothing to move: %.2f ms (the program, its start and its end)\n", ns / 1e6 }'
    continue
  fi
  floor=$(cd "$scratch/run" && best_of_five dd if="$log" of=floor bs=1M skip=3 iflag=skip_bytes oflag=append conv=notrunc,fsync status=none)
  awk -v n="$records" -v b="$bytes" -v ns="$ours" -v e="$empty" -v f="$floor" 'BEGIN {
    moved = ns - e; if (moved < 0) moved = 0
    printf "start carrying %6d records (%9d bytes): %8.2f ms, %8.2f ms beyond the start with nothing to move; floor dd+fsync %8.2f ms; %.2fx the floor (%.2fx counting the move alone)\n",
           n, b, ns / 1e6, moved / 1e6, f / 1e6, ns / f, moved / f }'
done
