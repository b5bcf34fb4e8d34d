# The quick start: `make run` builds and opens the mixer; `make test` runs every test.
# Each configuration builds in a folder of its own (CMakePresets.json): build/run,
# build/test, build/sanitize, build/bench, build/dos, build/windows.
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: run build test bench dos windows format clean

build:
	scripts/install-deps.sh run
	cmake --preset run >/dev/null
	cmake --build --preset run -j $(JOBS)

run: build
	./build/run/vgamix

test:
	scripts/install-deps.sh test
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)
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

bench:
	scripts/install-deps.sh bench
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	bench/run build/bench

# vgamix.exe, cross-built with mingw-w64.
windows:
	scripts/install-deps.sh windows
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
