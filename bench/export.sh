#!/usr/bin/env bash
# vgamix export on the desktop: how fast each format is written from a large log (both
# readings of the log included), and the program's peak memory while it does so.
# Prints figures; judges nothing.
#   bench/export.sh BUILD-DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
vgamix=$build/vgamix
[ -x "$vgamix" ] || { echo "export: $vgamix is not built" >&2; exit 1; }
records=20000

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
/usr/bin/python3 - "$scratch/COLORS.TXT" "$records" <<'PY'
import sys
path, count = sys.argv[1], int(sys.argv[2])
with open(path, "wb") as log:
    log.write(b"'\r\n")
    for i in range(count):
        blue, green, red = i % 64, i // 64 % 64, i // 4096 % 64
        description = ("colour %d \u2550\u2550 caf\u00e9" % i).ljust(60).encode("cp437")
        log.write(b"'  DESCRIPTION: " + description + b"\r\n" +
                  b"'  BLUE =  %d    GREEN =  %d    RED =  %d \r\n" % (blue, green, red) +
                  b"'  PALETTE <attribute>,  %d \r\n'\r\n" % (65536 * blue + 256 * green + red))
PY
size=$(stat -c %s "$scratch/COLORS.TXT")
mkdir "$scratch/empty" && printf "'\r\n" >"$scratch/empty/COLORS.TXT"
baseline=$( (cd "$scratch/empty" && /usr/bin/time -f %M "$vgamix" export hex 2>&1 >/dev/null) || echo "?")
echo "log: $records records, $size bytes; peak RSS for a log without records: $baseline KiB"
for format in gpl hex pal c json; do
  best=
  for _ in 1 2 3; do
    start=$(date +%s%N)
    (cd "$scratch" && "$vgamix" export "$format" >"$scratch/out")
    took=$(( $(date +%s%N) - start ))
    if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
  done
  out=$(stat -c %s "$scratch/out")
  peak=$( (cd "$scratch" && /usr/bin/time -f %M "$vgamix" export "$format" 2>&1 >/dev/null) || echo "?")
  awk -v f="$format" -v ns="$best" -v n="$records" -v s="$size" -v o="$out" -v kb="$peak" 'BEGIN {
    printf "export %-4s %7.1f ms  %8.0f records/s  %6.1f MB/s of log  output %d bytes  peak RSS %s KiB\n",
           f, ns / 1e6, n / (ns / 1e9), s / (ns / 1e9) / 1e6, o, kb }'
done
