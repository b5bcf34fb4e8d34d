#!/usr/bin/env bash
# The desktop program under its own Xvfb: time to the first complete frame, idle CPU and
# wake-ups, key-to-pixel latency and peak memory. Prints figures; judges nothing.
#   bench/desktop.sh BUILD-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
vgamix=$build/vgamix
headless=$build/vgamix-headless
probe=$build/xprobe
keys=60
for program in "$vgamix" "$headless" "$probe"; do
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
# The mixer is the probe's child, not ours: wait for it by its pid.
kill -TERM "$mixer_pid"
for _ in $(seq 200); do
  kill -0 "$mixer_pid" 2>/dev/null || break
  sleep 0.05
done
mixer_pid=
