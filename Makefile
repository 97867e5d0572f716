# `make run` and `make test` both start by installing whatever is missing (scripts/install-deps.sh).
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD_DIR ?= build
TEST_BUILD_DIR ?= build-test
BENCH_BUILD_DIR ?= build-bench

# One ccache for every clone of the project: paths below the checkout are hashed relative to it.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_NOHASHDIR := 1

.PHONY: all deps ui build run test test-build ctest uitest e2e e2e-run bench clean

all: build

deps:
	@bash scripts/install-deps.sh

ui: deps
	cd ui && npm run build

build: ui
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUORN_TESTS=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Opens Velquorn: the desktop window when a display is available ($DISPLAY or $WAYLAND_DISPLAY),
# else the loopback server, which prints the address to open in a browser. `make run ARGS="--serve --port 8080"` passes options.
run: build
	./$(BUILD_DIR)/velquorn $(ARGS)

test-build: ui
	cmake -S . -B $(TEST_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELQUORN_SANITIZE=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
	cmake --build $(TEST_BUILD_DIR) -j $(JOBS)

ctest: test-build
	ctest --test-dir $(TEST_BUILD_DIR) --output-on-failure -j $(JOBS)

uitest: deps
	cd ui && npx vitest run

# Browser tests: headless Chromium against `velquorn --serve` of the test build, each server on
# a temporary data folder (ui/e2e/harness.mjs).
e2e: test-build
	$(MAKE) --no-print-directory e2e-run

e2e-run:
	cd ui && VELQUORN_BINARY="$(CURDIR)/$(TEST_BUILD_DIR)/velquorn" node --test e2e/*.test.mjs

test: deps
	$(MAKE) --no-print-directory ctest
	$(MAKE) --no-print-directory uitest
	$(MAKE) --no-print-directory e2e-run

bench: ui
	cmake -S . -B $(BENCH_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELQUORN_TESTS=OFF -DVELQUORN_BENCH=ON
	cmake --build $(BENCH_BUILD_DIR) -j $(JOBS)
	for b in $(BENCH_BUILD_DIR)/bench_*; do $$b; done

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR) $(BENCH_BUILD_DIR) ui/dist
