#!/usr/bin/env bash
# make release: every archive of this version in build/release/, with SHA256SUMS.
# The same commit gives the same bytes in any folder at any time: every entry gets the
# commit's time (SOURCE_DATE_EPOCH), fixed modes and owners, in sorted order; zip runs
# with -X in UTC, gzip with -n. Each archive for users carries the GNU GPL version 2
# (Debian's /usr/share/common-licenses/GPL-2) and a read-me that names the source.
#   vgamix_<version>_<arch>.deb      Debian and Ubuntu: the desktop program, VGAMIX.COM
#   vgamix-<version>-dos.zip         DOS, FreeDOS, DOSBox: a FreeDOS package (APPINFO/,
#                                    BIN/VGAMIX.COM, BIN/VGACONV.COM, BIN/VGAEXP.COM,
#                                    DOC/VGAMIX/)
#   vgamix-<version>-windows.zip     Windows: vgamix.exe, README.TXT, COPYING.TXT
#   vgamix-<version>-web.tar.gz      the static web site in site/, README, COPYING
#   vgamix-<version>.tar.gz          the source of all of them, from `git archive`
# Usage: scripts/release.sh PACKAGE-BUILD-DIR, once `make package` and `make cross` have
# built it and the cross-built homes (the Makefile's release target does).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/source-date.sh
. scripts/source-date.sh
build=${1:?usage: scripts/release.sh PACKAGE-BUILD-DIR}
templates=$build/packaging
# dos_dir, windows_program and web_site, as the package preset names them.
# shellcheck source=/dev/null
. "$build/homes.sh"
for input in "$dos_dir/VGAMIX.COM" "$dos_dir/VGACONV.COM" "$dos_dir/VGAEXP.COM" "$windows_program" "$web_site/index.html"; do
  [ -f "$input" ] || { echo "release: $input is not built (make package cross)" >&2; exit 1; }
done
version=$(cat "$templates/version")
licence=/usr/share/common-licenses/GPL-2
[ -f "$licence" ] || { echo "release: $licence is missing (Debian's base-files)" >&2; exit 1; }
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" != "$PWD" ] || ! git rev-parse -q --verify HEAD >/dev/null; then
  echo "release: the source archive comes from git archive: run make release in a git checkout" >&2
  exit 1
fi
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "release: warning: changes that are not committed are not in the source archive" >&2
fi
release=$PWD/build/release
rm -rf "$release"
mkdir -p "$release"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
umask 022

# Fixed modes and the commit's time for everything in a folder.
normalise() {
  find "$1" -type d -exec chmod 0755 {} +
  find "$1" -type f -exec chmod 0644 {} +
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# A zip of a folder's files in sorted order, without the extra fields that carry
# owners and times beyond the DOS time stamp, which zip takes in local time.
zip_folder() {
  normalise "$1"
  (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | TZ=UTC zip -X -D -q -9 "$2" -@)
}

# Text for DOS and Windows: CR LF line ends, code page 437.
dos_text() {
  iconv -f UTF-8 -t CP437 "$1" | sed 's/$/\r/' >"$2"
}

scripts/build-deb.sh "$build" "$release" >/dev/null

# The FreeDOS package layout: 8.3 names, text in code page 437 with CR LF.
dos=$stage/dos
mkdir -p "$dos/APPINFO" "$dos/BIN" "$dos/DOC/VGAMIX"
cp "$dos_dir/VGAMIX.COM" "$dos/BIN/VGAMIX.COM"
cp "$dos_dir/VGACONV.COM" "$dos/BIN/VGACONV.COM"
cp "$dos_dir/VGAEXP.COM" "$dos/BIN/VGAEXP.COM"
dos_text "$templates/dos/VGAMIX.LSM" "$dos/APPINFO/VGAMIX.LSM"
dos_text "$templates/dos/VGAMIX.TXT" "$dos/DOC/VGAMIX/VGAMIX.TXT"
dos_text "$licence" "$dos/DOC/VGAMIX/COPYING"
zip_folder "$dos" "$release/vgamix-$version-dos.zip"

windows=$stage/windows
mkdir -p "$windows"
cp "$windows_program" "$windows/vgamix.exe"
dos_text "$templates/windows/README.TXT" "$windows/README.TXT"
dos_text "$licence" "$windows/COPYING.TXT"
zip_folder "$windows" "$release/vgamix-$version-windows.zip"

# The site is what the browser loads, the top-level files of the page's folder, in a
# folder of its own beside the read-me and the licence, which are not to be served.
web=$stage/vgamix-$version-web
site=$web/site
mkdir -p "$site"
find "$web_site" -maxdepth 1 -type f \( -name '*.html' -o -name '*.js' -o -name '*.wasm' -o -name '*.css' \
  -o -name '*.png' -o -name '*.svg' -o -name '*.ico' -o -name '*.webmanifest' \) -exec cp {} "$site/" \;
cp "$templates/web/README" "$web/README"
cp "$licence" "$web/COPYING"
normalise "$web"
tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner --format=gnu \
  -C "$stage" -cf - "vgamix-$version-web" | gzip -9n >"$release/vgamix-$version-web.tar.gz"

# The source: the commit as git stores it, dated at the commit's time.
git archive --format=tar --prefix="vgamix-$version/" HEAD | gzip -9n >"$release/vgamix-$version.tar.gz"

(cd "$release" && find . -maxdepth 1 -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort |
  xargs sha256sum >SHA256SUMS)
chmod 0644 "$release"/*
ls -l "$release"
