# The quick start: `make run` builds and opens the mixer; `make test` runs every test.
BUILD := build
SANITIZE_BUILD := build/sanitize
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test bench dos build format clean

build:
	scripts/install-deps.sh run
	cmake -S . -B $(BUILD) -DVGAMIX_DOS=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target vgamix

run: build
	./$(BUILD)/vgamix

test:
	scripts/install-deps.sh test
	cmake -S . -B $(BUILD) -DVGAMIX_WERROR=ON -DVGAMIX_DOS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cmake -S . -B $(SANITIZE_BUILD) -DVGAMIX_WERROR=ON -DVGAMIX_SANITIZE=ON \
	      -DVGAMIX_DESKTOP=OFF -DVGAMIX_DOS=OFF >/dev/null
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	scripts/check-format.sh
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

dos:
	scripts/install-deps.sh test
	cmake -S . -B $(BUILD) -DVGAMIX_DOS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target vgamix_dos

bench:
	scripts/install-deps.sh bench
	cmake -S . -B $(BUILD) -DVGAMIX_DOS=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	bench/run

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
