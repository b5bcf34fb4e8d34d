#!/usr/bin/env bash
# Builds vgamix_<version>_<arch>.deb into OUT-DIR from a configured and built BUILD-DIR
# (the package preset, prefix /usr), with Debian's own tools: cmake --install into a
# staging root, then the Debian layout (compressed manual page and changelog), the
# dependencies from dpkg-shlibdeps, and dpkg-deb. Every file gets the commit's time,
# fixed modes and root as owner, so the same commit gives the same bytes.
# Usage: scripts/build-deb.sh BUILD-DIR OUT-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/source-date.sh
. "$here/source-date.sh"
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
templates=$build/packaging
version=$(cat "$templates/version")
architecture=$(dpkg --print-architecture)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/root
# Files are written with a known umask so that modes do not depend on the caller's.
umask 022
DESTDIR=$root cmake --install "$build" --strip >/dev/null
# As Debian's own packages: the compiler's version notes go too.
strip --remove-section=.comment "$root/usr/bin/vgamix"
doc=$root/usr/share/doc/vgamix
gzip -9n "$root/usr/share/man/man1/vgamix.1"
date=$(LC_ALL=C date -u -d "@$SOURCE_DATE_EPOCH" -R)
sed "s/{{DATE}}/$date/" "$templates/debian/changelog.in" | gzip -9n >"$doc/changelog.gz"

# dpkg-shlibdeps wants a source tree's debian/control to exist.
mkdir -p "$stage/shlibs/debian"
printf 'Source: vgamix\n\nPackage: vgamix\nArchitecture: any\n' >"$stage/shlibs/debian/control"
depends=$(cd "$stage/shlibs" && dpkg-shlibdeps -O -e"$root/usr/bin/vgamix" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "$0: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/vgamix"

# As dpkg-gencontrol counts it: KiB rounded up for each file, 1 for each directory.
size=$(find "$root" -mindepth 1 \( -type f -printf '%s\n' \) -o \( -type d -printf '0\n' \) |
  awk '{ total += ($1 == 0) ? 1 : int(($1 + 1023) / 1024) } END { print total }')

mkdir "$root/DEBIAN"
sed -e "s/{{ARCHITECTURE}}/$architecture/" -e "s/{{INSTALLED_SIZE}}/$size/" -e "s/{{DEPENDS}}/$depends/" \
  "$templates/debian/control.in" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

deb=$out/vgamix_${version}_${architecture}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
