#!/usr/bin/env bash
# The web page (from the web preset) in headless Chromium: transfer sizes; first frames,
# key to screen and the first key of a start with a long log, each timed on the screen
# (the compositor's frame stamps from a screencast) beside a floor page in the same run;
# saves beside one durable write; idle CPU. Prints figures; judges nothing.
# Usage: bench/web.sh BUILD-DIR (the page is where BUILD-DIR/homes.sh says).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
# shellcheck source=/dev/null
. "$build/homes.sh"
site=$web_site
[ -f "$site/vgamix.wasm" ] || { echo "web: $site is not built (make web)" >&2; exit 1; }
exec /usr/bin/python3 "$here/web_figures.py" "$site"
