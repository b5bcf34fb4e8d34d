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
headless=$build/vgamix-headless
probe=$build/xprobe
keys=60
for program in "$vgamix" "$vgamix_whole" "$headless" "$probe"; do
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
