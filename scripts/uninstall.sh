#!/usr/bin/env bash
# Removes exactly the files that `make install` put, as listed by it (CMake's manifest
# with the DESTDIR of that install in front), then the two folders that are vgamix's
# own if they are left empty. Folders shared with other programs (bin,
# share/applications, the icon theme ...) stay.
# Usage: scripts/uninstall.sh build/install/installed_files.txt
set -euo pipefail
manifest=${1:?usage: $0 INSTALLED-FILES}
if [ ! -f "$manifest" ]; then
  echo "$0: $manifest is missing: nothing was installed from this checkout" >&2
  exit 1
fi
while IFS= read -r file || [ -n "$file" ]; do
  [ -n "$file" ] || continue
  if [ -e "$file" ] || [ -L "$file" ]; then
    rm -f -- "$file"
    echo "removed $file"
  fi
  case "$file" in
    */share/vgamix/* | */share/doc/vgamix/*)
      folder=$(dirname "$file")
      [ ! -d "$folder" ] || rmdir --ignore-fail-on-non-empty -- "$folder"
      ;;
  esac
done <"$manifest"
rm -f -- "$manifest"
