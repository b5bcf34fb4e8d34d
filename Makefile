# The quick start: `make run` builds and opens the mixer; `make test` runs every test.
# Each configuration builds in a folder of its own (CMakePresets.json): build/run,
# build/test, build/sanitize, build/bench, build/dos, build/windows, build/install,
# build/package; the
# web page goes to build/web (its CMake tree is build/web-cmake, so build/web holds only
# the page's files).
JOBS := $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
STAGE := $(if $(DESTDIR),$(abspath $(DESTDIR)))
# Where `make serve` serves the page.
PORT := 8637

.PHONY: run build test bench cross dos windows web serve install uninstall package release format clean

# The Debian packages to check for. A target that others build first (cross, package)
# checks for those of the target that was asked for, so that one line names all that
# is missing.
test: DEPS = test
bench: DEPS = bench
release: DEPS = release

build:
	scripts/install-deps.sh run
	cmake --preset run >/dev/null
	cmake --build --preset run -j $(JOBS)

run: build
	./build/run/vgamix

test: cross
	scripts/install-deps.sh test
	cmake --preset test >/dev/null
	cmake --build --preset test -j $(JOBS)
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)
	scripts/check-format.sh
	ctest --preset sanitize -j $(JOBS)
	ctest --preset test -j $(JOBS)

dos:
	scripts/install-deps.sh dos
	cmake --preset dos >/dev/null
	cmake --build --preset dos -j $(JOBS)

# vgamix.exe, cross-built with mingw-w64.
windows:
	scripts/install-deps.sh $(or $(DEPS),windows)
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)

# PREFIX=/usr/local by default; DESTDIR stages the files below another root.
install:
	scripts/install-deps.sh install
	cmake --preset install -DCMAKE_INSTALL_PREFIX=$(abspath $(PREFIX)) >/dev/null
	cmake --build --preset install -j $(JOBS)
	DESTDIR=$(STAGE) cmake --install build/install
	sed 's|^|$(STAGE)|' build/install/install_manifest.txt >build/install/installed_files.txt

# Removes what the last `make install` put, DESTDIR included, from its list.
uninstall:
	scripts/uninstall.sh build/install/installed_files.txt

package:
	scripts/install-deps.sh $(or $(DEPS),package)
	cmake --preset package >/dev/null
	cmake --build --preset package -j $(JOBS)
	scripts/build-deb.sh build/package build

release: package cross
	scripts/release.sh build/package

bench: cross
	scripts/install-deps.sh bench
	cmake --build --preset windows --target colour_dialog key_floor -j $(JOBS)
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	bench/run build/bench

# The cross-built homes, each in its own configuration, which the tests, the benchmarks
# and the release take in (CMakePresets.json names where).
cross: web windows

web:
	scripts/install-deps.sh $(or $(DEPS),web)
	cmake --preset web >/dev/null
	cmake --build --preset web -j $(JOBS)

serve: web
	@echo "vgamix: serving build/web at http://127.0.0.1:$(PORT)/ (Ctrl+C stops)"
	/usr/bin/python3 scripts/serve.py build/web $(PORT)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h' ':(exclude)tests/data/*')

clean:
	rm -rf build
