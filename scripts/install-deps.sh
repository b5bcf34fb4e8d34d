#!/usr/bin/env bash
# Installs the Debian packages that a make target needs, when they are missing. As
# root it installs them; otherwise it prints the one command to run.
# The web tests' npm packages (tests/web, pinned by its package-lock.json) are installed
# too when missing.
# Usage: scripts/install-deps.sh run|test|bench|dos|windows|web|install|package|release
set -euo pipefail
cd "$(dirname "$0")/.."

build_packages=(build-essential cmake pkg-config libsdl2-dev libx11-dev zlib1g-dev libpng-dev console-data)
dos_packages=(g++-multilib binutils)
windows_packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
# The Windows program's tests run it under Wine.
windows_test_packages=(wine wine64)
web_packages=(emscripten)
# The web tests run the page in Debian's Chromium, driven from Node.
web_test_packages=(chromium nodejs)
# dpkg-shlibdeps, and the archives of a release.
package_packages=(dpkg-dev zip)
# The checks of the installed files, besides the building tools above.
package_test_packages=(lintian desktop-file-utils appstream groff-base)
# The exported code and palettes are assembled, compiled and loaded by the tools
# their users take them to: NASM, Free Pascal, GIMP.
test_packages=(googletest libgtest-dev xvfb xdotool x11-apps x11-utils openbox python3-pil python3-pefile xclip
               dosbox clang-format libxtst-dev nasm fp-compiler gimp
               # setxkbmap and the layouts, for the tests on German and French keyboards
               x11-xkb-utils xkb-data)
# The desktop benchmark's peer, GTK's colour chooser, is built against GTK 3.
bench_packages=(libgtk-3-dev)

case "${1:-run}" in
  run) wanted=("${build_packages[@]}") ;;
  dos | install) wanted=("${build_packages[@]}" "${dos_packages[@]}") ;;
  windows) wanted=("${build_packages[@]}" "${windows_packages[@]}") ;;
  web) wanted=("${build_packages[@]}" "${web_packages[@]}") ;;
  package) wanted=("${build_packages[@]}" "${dos_packages[@]}" "${package_packages[@]}") ;;
  release) wanted=("${build_packages[@]}" "${dos_packages[@]}" "${package_packages[@]}"
                   "${web_packages[@]}" "${windows_packages[@]}") ;;
  test | bench) wanted=("${build_packages[@]}" "${dos_packages[@]}" "${package_packages[@]}"
                        "${package_test_packages[@]}" "${test_packages[@]}" "${web_packages[@]}"
                        "${web_test_packages[@]}" "${windows_packages[@]}" "${windows_test_packages[@]}")
               [ "${1:-}" = bench ] && wanted+=("${bench_packages[@]}") ;;
  *) echo "usage: $0 run|test|bench|dos|windows|web|install|package|release" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
# Debian's npm, unless a Node.js that brings its own is there (and conflicts with it).
if [[ " ${wanted[*]} " == *" nodejs "* ]] && ! command -v npm >/dev/null; then
  missing+=(npm)
fi

install_npm_packages() {
  [[ " ${wanted[*]} " == *" nodejs "* ]] || return 0
  # A copy of the lock file beside the packages says which lock they were installed from.
  cmp -s tests/web/package-lock.json tests/web/node_modules/.installed-lock.json && return 0
  echo "Installing the web tests' npm packages (tests/web)"
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error </dev/null &&
    cp package-lock.json node_modules/.installed-lock.json)
}

if [ ${#missing[@]} -eq 0 ]; then
  install_npm_packages
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "vgamix needs these Debian packages; install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
install_npm_packages
