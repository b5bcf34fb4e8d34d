#!/usr/bin/env bash
# The desktop program under its own Xvfb: time to the first complete frame, idle CPU and
# wake-ups, key-to-pixel latency, peak memory, and CPU per save beside presenting the
# whole window. Prints figures; judges nothing.
#   bench/desktop.sh BUILD-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
vgamix=$build/vgamix
vgamix_whole=$build/vgamix-whole-window
peer=$build/gtk_chooser
headless=$build/vgamix-headless
probe=$build/xprobe
keys=60
for program in "$vgamix" "$vgamix_whole" "$headless" "$probe" "$peer"; do
  [ -x "$program" ] || { echo "desktop: $program is not built" >&2; exit 1; }
done

scratch=$(mktemp -d)
mixer_pid=
server_pid=
cleanup() {
  [ -n "$mixer_pid" ] && kill "$mixer_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# shellcheck source=lib/xserver.bash
source "$here/lib/xserver.bash"
start_x_server desktop "$scratch"
export SDL_AUDIODRIVER=dummy

# shellcheck source=lib/readout.bash
source "$here/lib/readout.bash"
mkdir "$scratch/run"
read -r probe_x probe_y colour < <(readout_probe "$headless" "$scratch")

cd "$scratch/run"
read -r mixer_pid window startup_ms < <("$probe" startup "$probe_x" "$probe_y" "$colour" "$vgamix")
echo "start to first complete frame: $startup_ms ms"

# On-CPU nanoseconds of all the mixer's threads (finer than the clock ticks of stat),
# and their wake-ups: each sleep that ends is one voluntary context switch.
cpu_ns() { cat /proc/"$mixer_pid"/task/*/schedstat | awk '{ sum += $1 } END { print sum }'; }
wake_ups() { cat /proc/"$mixer_pid"/task/*/status | awk '/^voluntary_ctxt_switches/ { sum += $2 } END { print sum }'; }
idle=10
sleep 1
cpu_before=$(cpu_ns)
wake_before=$(wake_ups)
sleep "$idle"
cpu_after=$(cpu_ns)
wake_after=$(wake_ups)
threads=$(ls /proc/"$mixer_pid"/task | wc -l)
awk -v ns="$((cpu_after - cpu_before))" -v s="$idle" \
  'BEGIN { printf "idle CPU over %d s: %.2f %% of a core\n", s, ns / (s * 1e9) * 100 }'
awk -v n="$((wake_after - wake_before))" -v s="$idle" -v t="$threads" \
  'BEGIN { printf "idle wake-ups over %d s, all %d threads: %d (%.1f a second)\n", s, t, n, n / s }'

xdotool windowfocus --sync "$window"
summary() {
  sort -n "$1" | awk -v what="$2" '
    { value[NR] = $1 }
    END {
      median = NR % 2 ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2
      printf "key to pixel over %d keys, %s: median %.1f ms, max %.1f ms\n", NR, what, median, value[NR]
    }'
}
# The preview panel on black, in attribute 13: every Up and Down changes it.
"$probe" latency "$window" 400 500 "$keys" >"$scratch/xdotool"
summary "$scratch/xdotool" "from starting xdotool"
"$probe" latency "$window" 400 500 "$keys" direct >"$scratch/direct"
summary "$scratch/direct" "from the key event sent"

echo "peak RSS: $(awk '/VmHWM/ {printf "%.1f MiB", $2 / 1024}' "/proc/$mixer_pid/status")"
stop_mixer() {
  # The mixer is the probe's child, not ours: wait for it by its pid.
  kill -TERM "$mixer_pid"
  for _ in $(seq 200); do
    kill -0 "$mixer_pid" 2>/dev/null || break
    sleep 0.05
  done
  mixer_pid=
}
stop_mixer

# CPU per save, presenting only what changed and, in vgamix-whole-window (built for
# this), the whole window each time: rounds taken in turn, each program started afresh.
# A save is Ins, a one-letter description and Enter, typed at a user's pace; the X
# server's share is what it spends taking the pixels in.
xserver_pid=$(pgrep -P "$server_pid" -x Xvfb | head -n1 || true)
cpu_of() { cat /proc/"$1"/task/*/schedstat | awk '{ sum += $1 } END { printf "%.0f\n", sum }'; }
save_round() {
  local program=$1 output=$2 mixer_before server_before
  read -r mixer_pid window _ < <("$probe" startup "$probe_x" "$probe_y" "$colour" "$program")
  xdotool windowfocus --sync "$window"
  sleep 0.2
  mixer_before=$(cpu_of "$mixer_pid")
  server_before=$([ -n "$xserver_pid" ] && cpu_of "$xserver_pid" || echo 0)
  for _ in $(seq "$saves"); do
    for key in Insert c Return; do
      xdotool key --window "$window" "$key"
      sleep 0.05
    done
  done
  sleep 0.2
  awk -v mixer="$(($(cpu_of "$mixer_pid") - mixer_before))" \
    -v server="$(($([ -n "$xserver_pid" ] && cpu_of "$xserver_pid" || echo 0) - server_before))" \
    -v saves="$saves" 'BEGIN { printf "%.4f %.4f\n", mixer / saves / 1e6, server / saves / 1e6 }' >>"$output"
  stop_mixer
}
saves=10
rounds=6
: >"$scratch/changes"
: >"$scratch/whole"
for _ in $(seq "$rounds"); do
  save_round "$vgamix" "$scratch/changes"
  save_round "$vgamix_whole" "$scratch/whole"
done
save_summary() {
  for column in 1 2; do
    cut -d' ' -f"$column" "$1" | sort -n | awk '{ value[NR] = $1 } END {
      printf "%.3f %.3f %.3f ", NR % 2 ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2,
             value[1], value[NR] }'
  done
  echo
}
read -r changes changes_low changes_high server_changes _ < <(save_summary "$scratch/changes")
read -r whole whole_low whole_high server_whole _ < <(save_summary "$scratch/whole")
printf 'CPU per save, %d rounds of %d saves, presenting what changed: median %.3f ms (rounds %.3f to %.3f), ' \
  "$rounds" "$saves" "$changes" "$changes_low" "$changes_high"
printf 'X server %.3f ms\n' "$server_changes"
printf 'CPU per save, same run, presenting the whole window: median %.3f ms (rounds %.3f to %.3f), ' \
  "$whole" "$whole_low" "$whole_high"
printf 'X server %.3f ms\n' "$server_whole"
awk -v a="$changes" -v b="$whole" 'BEGIN { printf "CPU per save, what changed over the whole window: %.2f\n", a / b }'

# Beside GTK's colour chooser (bench/peers), the peer a desktop user has: both started
# afresh in rounds taken in turn. First frame: from the fork to the read-back of the
# last thing drawn (the mixer's red readout; the chooser's swatch of its colour).
# Key to pixel: real key presses through the X server (XTEST) to the focused window,
# from the press to the read-back of the changed pixel (the mixer's preview; the
# chooser's swatch, Up and Down on its colour plane).
peer_name="colour chooser"
peer_colour=ff5dff
peer_rounds=6
peer_keys=20
# Where the chooser's swatch is, from one start left to settle.
"$peer" 2>/dev/null &
peer_pid=$!
peer_window=
for _ in $(seq 100); do
  peer_window=$(xdotool search --name "^$peer_name\$" 2>/dev/null | head -n1 || true)
  [ -n "$peer_window" ] && break
  sleep 0.05
done
[ -n "$peer_window" ] || { echo "desktop: GTK's colour chooser did not show" >&2; exit 1; }
sleep 1
read -r peer_x peer_y < <(xwd -id "$peer_window" -silent | PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c '
import sys
sys.path.insert(0, sys.argv[1])
import xwindow
image = xwindow.parse_xwd(sys.stdin.buffer.read()).convert("RGB")
wanted = tuple(int(sys.argv[2][i:i + 2], 16) for i in (0, 2, 4))
width, height = image.size
spots = [(x, y) for y in range(height) for x in range(width) if image.getpixel((x, y)) == wanted]
if not spots:
    sys.exit("desktop: no swatch of the colour in GTK'"'"'s chooser")
# The middle of the swatch: the first run of the colour, well inside it.
x0, y0 = spots[0]
print(x0 + 8, y0 + 8)
' "$here/../tests/support" "$peer_colour")
kill "$peer_pid" 2>/dev/null
wait "$peer_pid" 2>/dev/null || true

: >"$scratch/frame.mixer"
: >"$scratch/frame.peer"
: >"$scratch/xtest.mixer"
: >"$scratch/xtest.peer"
for _ in $(seq "$peer_rounds"); do
  read -r mixer_pid window ms < <("$probe" startup "$probe_x" "$probe_y" "$colour" "$vgamix")
  echo "$ms" >>"$scratch/frame.mixer"
  xdotool windowfocus --sync "$window"
  sleep 0.2
  "$probe" latency "$window" 400 500 "$peer_keys" xtest >>"$scratch/xtest.mixer"
  stop_mixer
  read -r peer_pid peer_window ms < <(XPROBE_WINDOW=$peer_name "$probe" startup "$peer_x" "$peer_y" \
    "$peer_colour" "$peer" 2>/dev/null)
  echo "$ms" >>"$scratch/frame.peer"
  xdotool windowfocus --sync "$peer_window"
  sleep 0.2
  # The focus starts in the hex entry; two Tabs take it to the colour plane.
  xdotool key --window "$peer_window" Tab Tab
  sleep 0.2
  "$probe" latency "$peer_window" "$peer_x" "$peer_y" "$peer_keys" xtest >>"$scratch/xtest.peer"
  kill "$peer_pid" 2>/dev/null
  for _ in $(seq 200); do
    kill -0 "$peer_pid" 2>/dev/null || break
    sleep 0.05
  done
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
awk -v a="$(median "$scratch/frame.mixer")" -v b="$(median "$scratch/frame.peer")" -v n="$peer_rounds" \
  'BEGIN { printf "first complete frame beside GTK'"'"'s colour chooser, %d rounds in turn, fork to the read-back of the last thing drawn: vgamix %.1f ms, GTK %.1f ms: %.2fx\n", n, a, b, a / b }'
awk -v a="$(median "$scratch/xtest.mixer")" -v b="$(median "$scratch/xtest.peer")" -v n="$((peer_rounds * peer_keys))" \
  'BEGIN { printf "key to pixel beside GTK'"'"'s colour chooser, %d XTEST presses each in rounds in turn, press to the read-back of the changed pixel: vgamix %.2f ms, GTK %.2f ms: %.2fx\n", n, a, b, a / b }'
