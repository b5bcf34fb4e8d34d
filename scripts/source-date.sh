# Sourced by the packaging scripts: SOURCE_DATE_EPOCH, the one time stamp that every
# file of a package or archive gets, is the last commit's unless the caller set it.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$(dirname "${BASH_SOURCE[0]}")/.." log -1 --format=%ct 2>/dev/null || true)
  if [ -z "$SOURCE_DATE_EPOCH" ]; then
    echo "$0: not a git checkout: set SOURCE_DATE_EPOCH to the release's time (seconds since 1970)" >&2
    exit 1
  fi
fi
export SOURCE_DATE_EPOCH
