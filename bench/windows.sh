#!/usr/bin/env bash
# vgamix.exe under Wine in its own Xvfb, with a scratch Wine prefix: the size of the
# file, start to the first complete frame (the first start after the prefix is made,
# then warm starts with the wineserver running), idle CPU, and key-to-pixel latency
# beside the system's colour dialog.
# Prints figures; judges nothing.
#   bench/windows.sh BUILD-DIR    (vgamix.exe is where BUILD-DIR/homes.sh says)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
# shellcheck source=/dev/null
. "$build/homes.sh"
exe=$windows_program
headless=$build/vgamix-headless
probe=$build/xprobe
# The colour dialog, the peer of the key-to-pixel figure, and the floor program are
# built beside vgamix.exe.
dialog_exe=$(dirname "$exe")/colour_dialog.exe
floor_exe=$(dirname "$exe")/key_floor.exe
starts=5
rounds=6
keys=10
for program in "$exe" "$dialog_exe" "$floor_exe" "$headless" "$probe"; do
  [ -e "$program" ] || { echo "windows: $program is not built" >&2; exit 1; }
done

echo "vgamix.exe: $(stat -c %s "$exe") bytes ($(awk -v b="$(stat -c %s "$exe")" 'BEGIN { printf "%.1f", b / 1024 }') KiB)"

scratch=$(mktemp -d)
mixer_pid=
server_pid=
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  [ -n "$mixer_pid" ] && kill "$mixer_pid" 2>/dev/null
  [ -d "$WINEPREFIX" ] && { wineserver -k; wineserver -w; } >/dev/null 2>&1
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# shellcheck source=lib/xserver.bash
source "$here/lib/xserver.bash"
start_x_server windows "$scratch"

mkdir "$WINEPREFIX"
wineserver -p >/dev/null 2>&1
boot_start=$(date +%s%N)
wine wineboot -i >"$scratch/wineboot.log" 2>&1 </dev/null
echo "scratch prefix made in $(( ($(date +%s%N) - boot_start) / 1000000 )) ms"

# shellcheck source=lib/readout.bash
source "$here/lib/readout.bash"
mkdir "$scratch/run"
read -r probe_x probe_y colour < <(readout_probe "$headless" "$scratch")

cd "$scratch/run"
# Each start ends with a polite close (End), as a user would end it.
start_once() {
  local started
  started=$(date +%s%N)
  setsid wine "$exe" </dev/null >/dev/null 2>"$scratch/stderr" &
  mixer_pid=$!
  read -r window shown < <("$probe" frame "$probe_x" "$probe_y" "$colour")
  startup_ms=$(awk -v shown="$shown" -v started="$started" 'BEGIN { printf "%.1f", shown - started / 1e6 }')
}
stop_mixer() {
  "$probe" close "$window"
  wait "$mixer_pid" || true
  mixer_pid=
}
start_once
echo "start to first complete frame, first start: $startup_ms ms"
stop_mixer
: >"$scratch/starts"
for _ in $(seq "$starts"); do
  start_once
  echo "$startup_ms" >>"$scratch/starts"
  stop_mixer
done
sort -n "$scratch/starts" | awk -v count="$starts" '{ value[NR] = $1 } END {
  printf "start to first complete frame, warm, over %d starts: median %.1f ms, max %.1f ms\n",
         count, value[int((NR + 1) / 2)], value[NR] }'

start_once
# On-CPU nanoseconds of all the program's threads and of the wineserver's (finer than
# the clock ticks of stat); the wineserver serves the program's waits.
wineserver_pid=$(pgrep -n -x wineserver64 || pgrep -n -x wineserver || true)
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ sum += $1 } END { printf "%.0f\n", sum }'; }
sleep 1
before=$(cpu_ns "$mixer_pid")
server_before=$( [ -n "$wineserver_pid" ] && cpu_ns "$wineserver_pid" || echo 0)
sleep 5
after=$(cpu_ns "$mixer_pid")
server_after=$( [ -n "$wineserver_pid" ] && cpu_ns "$wineserver_pid" || echo 0)
awk -v ns="$((after - before))" -v server="$((server_after - server_before))" 'BEGIN {
  printf "idle CPU over 5 s: %.2f %% of a core (wineserver: %.2f %%)\n", ns / 5e9 * 100, server / 5e9 * 100 }'

echo "peak RSS: $(awk '/VmHWM/ {printf "%.1f MiB", $2 / 1024}' "/proc/$mixer_pid/status")"
stop_mixer

# Key to pixel beside the system's colour dialog (bench/peers) and the floor program (a
# window that draws one rectangle a key straight into itself, bench/peers) under the
# same Wine, in rounds taken in turn, each program started afresh for its round and
# given the focus as a user gives it. Each key is a real press through the X server
# (XTEST) to the window with the focus, timed from the press sent until the pixel, read
# back from the X server every 0.2 ms, differs: vgamix's preview panel on black for Up
# and Down, the dialog's preview for BackSpace and 3 in its Green field (93, 9, 93...),
# the floor's rectangle for Up and Down. Each round's medians give a ratio too, and the
# range of those shows how steady the machine was.
# shellcheck source=lib/peer.bash
source "$here/lib/peer.bash"
dialog_round() {
  local pid dialog="" preview=""
  setsid wine "$dialog_exe" </dev/null >/dev/null 2>>"$scratch/stderr" &
  pid=$!
  for _ in $(seq 200); do
    [ -n "$dialog" ] || dialog=$(xdotool search --name '^colour dialog$' 2>/dev/null | head -n1 || true)
    [ -n "$dialog" ] && preview=$(dialog_preview "$dialog")
    [ -n "$preview" ] && break
    sleep 0.05
  done
  [ -n "$preview" ] || { echo "windows: the colour dialog did not show" >&2; exit 1; }
  read -r preview_x preview_y <<<"$preview"
  xdotool windowfocus --sync "$dialog"
  sleep 0.2 # the dialog takes its focus to the Green field once it is active
  "$probe" latency "$dialog" "$preview_x" "$preview_y" "$keys" xtest BackSpace 3 >"$scratch/dialog.$round"
  "$probe" close "$dialog"
  wait "$pid" || true
}
floor_round() {
  local pid floor=""
  setsid wine "$floor_exe" </dev/null >/dev/null 2>>"$scratch/stderr" &
  pid=$!
  for _ in $(seq 200); do
    floor=$(xdotool search --onlyvisible --name '^key floor$' 2>/dev/null | head -n1 || true)
    [ -n "$floor" ] && break
    sleep 0.05
  done
  [ -n "$floor" ] || { echo "windows: the floor program did not show" >&2; exit 1; }
  xdotool windowfocus --sync "$floor"
  sleep 0.2
  "$probe" latency "$floor" 320 320 "$keys" xtest >"$scratch/floor.$round"
  "$probe" close "$floor"
  wait "$pid" || true
}
for round in $(seq "$rounds"); do
  start_once
  xdotool windowfocus --sync "$window"
  "$probe" latency "$window" 400 500 "$keys" xtest >"$scratch/vgamix.$round"
  stop_mixer
  dialog_round
  floor_round
done
for program in vgamix dialog floor; do
  cat "$scratch/$program".* >"$scratch/$program"
done
median_of() {
  sort -n "$@" | awk '{ value[NR] = $1 } END { print NR % 2 ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2 }'
}
# The lowest and highest of the rounds' ratios of FIRST's median to SECOND's.
round_ratios() {
  for round in $(seq "$rounds"); do
    awk -v a="$(median_of "$scratch/$1.$round")" -v b="$(median_of "$scratch/$2.$round")" 'BEGIN { print a / b }'
  done | sort -g | awk '{ value[NR] = $1 } END { printf "%.2fx to %.2fx", value[1], value[NR] }'
}
key_summary() {
  sort -n "$1" | awk -v what="$2" -v rounds="$rounds" '
    { value[NR] = $1 }
    END {
      median = NR % 2 ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2
      printf "key to pixel, %s, over %d keys in %d rounds, from the XTEST press sent to the pixel read " \
             "back changed: median %.2f ms, " \
             "quartiles %.2f to %.2f ms\n", what, NR, rounds, median, value[int(NR / 4) + 1], value[int(3 * NR / 4)]
    }'
}
key_summary "$scratch/vgamix" "vgamix.exe"
key_summary "$scratch/dialog" "the colour dialog (ChooseColorW)"
key_summary "$scratch/floor" "the floor (a window that draws one rectangle a key straight into itself)"
awk -v mixer="$(median_of "$scratch/vgamix")" -v dialog="$(median_of "$scratch/dialog")" \
    -v floor="$(median_of "$scratch/floor")" 'BEGIN {
  printf "key to pixel, medians: vgamix.exe %.2fx the colour dialog, %.2fx the floor; the floor %.2fx the dialog\n",
         mixer / dialog, mixer / floor, floor / dialog }'
echo "key to pixel, each round's medians: vgamix.exe $(round_ratios vgamix dialog) the colour dialog," \
     "$(round_ratios vgamix floor) the floor"
