#!/usr/bin/env bash
# vgamix export on the desktop, beside its floor: `wc -l` of the same log, which reads
# it through once. Each figure is the wall time of the whole process, from the fork of
# the command to its exit, standard output to /dev/null, best of 5 rounds taken in
# turn with the floor; then each format's peak memory beside a log without records,
# and a log through a pipe, best of 5 rounds in turn with `cat log | wc -l` (read once:
# the program keeps the records it checked in a temporary file).
# Every format that `vgamix export --help` lists has its row, for a log of 200,000
# records and for one of 10,000. Prints figures; judges nothing.
#   bench/export.sh BUILD-DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
vgamix=$build/vgamix
[ -x "$vgamix" ] || { echo "export: $vgamix is not built" >&2; exit 1; }
rounds=5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Nanoseconds of one run of the command, from before its fork to after its exit.
took() {
  local start
  start=$(date +%s%N)
  "$@" >/dev/null
  echo $(( $(date +%s%N) - start ))
}
# The rows of a log of `records` records, in a folder of its own.
bench_log() {
  local records=$1
  local folder=$scratch/$records
  mkdir "$folder"
  local scratch=$folder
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
  formats=$("$vgamix" export --help | awk '/^  [a-z]/ { print $1 }')
  baseline=$( (cd "$scratch/empty" && /usr/bin/time -f %M "$vgamix" export hex 2>&1 >/dev/null) || echo "?")

  declare -A best
  cd "$scratch"
  for _ in $(seq "$rounds"); do
    for what in wc $formats; do
      if [ "$what" = wc ]; then ns=$(took wc -l COLORS.TXT); else ns=$(took "$vgamix" export "$what"); fi
      if [ -z "${best[$what]:-}" ] || [ "$ns" -lt "${best[$what]}" ]; then best[$what]=$ns; fi
    done
  done
  echo "log: $records records, $size bytes; method: wall time from fork to exit, best of $rounds rounds in turn"
  awk -v ns="${best[wc]}" -v s="$size" 'BEGIN {
    printf "floor: wc -l of the same log  %7.1f ms  %6.0f MB/s\n", ns / 1e6, s / (ns / 1e9) / 1e6 }'
  for format in $formats; do
    "$vgamix" export "$format" >"$scratch/out"
    out=$(stat -c %s "$scratch/out")
    peak=$(/usr/bin/time -f %M "$vgamix" export "$format" 2>&1 >/dev/null || echo "?")
    awk -v f="$format" -v ns="${best[$format]}" -v floor="${best[wc]}" -v n="$records" -v o="$out" \
        -v kb="$peak" -v base="$baseline" 'BEGIN {
      printf "export %-4s %7.1f ms  %4.1fx wc -l  %8.0f records/s  output %d bytes  peak RSS %s KiB (no records: %s)\n",
             f, ns / 1e6, ns / floor, n / (ns / 1e9), o, kb, base }'
  done
  # A log that can be read only once: through a pipe.
  if [ "$records" = 200000 ]; then
    local piped="" catwc=""
    for _ in $(seq "$rounds"); do
      ns=$(took sh -c 'cat COLORS.TXT | wc -l')
      if [ -z "$catwc" ] || [ "$ns" -lt "$catwc" ]; then catwc=$ns; fi
      ns=$(took sh -c 'cat COLORS.TXT | "$0" export c /dev/stdin' "$vgamix")
      if [ -z "$piped" ] || [ "$ns" -lt "$piped" ]; then piped=$ns; fi
    done
    peak=$(/usr/bin/time -f %M sh -c 'cat COLORS.TXT | "$0" export c /dev/stdin >/dev/null' "$vgamix" 2>&1 || echo "?")
    awk -v ns="$piped" -v floor="${best[wc]}" -v cat="$catwc" -v kb="$peak" 'BEGIN {
      printf "export c from a pipe (cat log | vgamix export c /dev/stdin): %.1f ms, %.1fx wc -l, peak RSS %s KiB; cat log | wc -l: %.1f ms, %.1fx wc -l\n",
             ns / 1e6, ns / floor, kb, cat / 1e6, cat / floor }'
  fi
  cd "$here"
}

here=$(pwd)
bench_log 200000
bench_log 10000

