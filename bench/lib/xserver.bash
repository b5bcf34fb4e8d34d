# Sourced by the benchmarks: start_x_server NAME SCRATCH starts a private 1920 x 1080
# Xvfb through the tests' starter, sets server_pid and DISPLAY, and exits naming NAME
# when the server does not come up. A 1920 x 1080 desktop gives a window of twice
# 640 x 480. The starter keeps the server while its standard input, a pipe held open
# here, stays open; killing server_pid ends it.
start_x_server() {
  local name=$1 scratch=$2
  mkfifo "$scratch/server-input"
  PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/../../tests/support/xserver.py" \
    1920x1080 <"$scratch/server-input" >"$scratch/display" &
  server_pid=$!
  exec {server_input}>"$scratch/server-input"
  for _ in $(seq 300); do
    [ -s "$scratch/display" ] && break
    kill -0 "$server_pid" 2>/dev/null || { echo "$name: Xvfb did not start" >&2; exit 1; }
    sleep 0.05
  done
  [ -s "$scratch/display" ] || { echo "$name: Xvfb did not start" >&2; exit 1; }
  DISPLAY=$(head -n1 "$scratch/display")
  export DISPLAY
  unset WAYLAND_DISPLAY
}
