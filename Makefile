# `make run` and `make test` both start by installing whatever is missing (scripts/install-deps.sh).
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD_DIR ?= build
TEST_BUILD_DIR ?= build-test
BENCH_BUILD_DIR ?= build-bench

# The page's tools run on the Node.js that scripts/install-deps.sh puts in .node/ when the system's
# node is older than ui/package.json's engines allow; nothing is there otherwise.
export PATH := $(CURDIR)/.node/node_modules/.bin:$(PATH)

# One ccache for every clone of the project: paths below the checkout are hashed relative to it.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_NOHASHDIR := 1

.PHONY: all deps ui build run test fresh-check test-build test-cmake-flags ctest uitest e2e e2e-run a11y a11y-run bench fuzz tsan load clean

all: build

deps:
	@bash scripts/install-deps.sh

ui: deps
	$(PAGE_BUILD_CMD)

# The C++ build bundles the page itself (ui/dist), beside its compiles, when a page source changed.
build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUORN_TESTS=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Opens Velquorn: the desktop window when a display is available ($DISPLAY or $WAYLAND_DISPLAY),
# else the loopback server, which prints the address to open in a browser. `make run ARGS="--serve --port 8080"` passes options.
run: build
	./$(BUILD_DIR)/velquorn $(ARGS)

# The sanitizer build the tests run on. Line tables (-g1) are all the sanitizers' stack traces
# need for file:line, at a fraction of the cost of full debug information. Unoptimised: -O1 made
# the core's objects compile half as long again, while the tests ran about a tenth faster on it
# (their time goes to SQLite, a system library, and to the sanitizers' own checks).
# scripts/build-cost.sh reads these settings to time the same build cold.
TEST_CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELQUORN_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG=-O0\ -g1
# Browser-test files run side by side, each with its own server and data folder: between two and
# four at once, as JOBS allows.
E2E_JOBS ?= $(shell j=$(JOBS); echo $$(( j < 2 ? 2 : j > 4 ? 4 : j )))
# Files start in the order given: the longest first (the route walk's file, then the scenarios that
# start several servers or wait on the core longest, as measured), so that none of them is left
# running alone at the end; the others follow in name order.
E2E_FIRST := e2e/shell.test.mjs e2e/pay_runs.test.mjs e2e/export_backup.test.mjs e2e/register.test.mjs \
	e2e/reports.test.mjs e2e/multi_user.test.mjs e2e/lock.test.mjs e2e/accountant_copy.test.mjs e2e/companies.test.mjs
E2E_FILES := $(E2E_FIRST) $(filter-out $(E2E_FIRST),$(patsubst ui/%,%,$(sort $(wildcard ui/e2e/*.test.mjs))))

# The page's type check and bundle; `make ui` runs both. The C++ build installs the page's packages
# and bundles the page by itself.
PAGE_BUILD_CMD = cd ui && npm run build
PAGE_PACKAGES_CMD = bash scripts/install-deps.sh --page
PAGE_TYPECHECK_CMD = cd ui && npm run typecheck
# Beside the C++ build and ctest it takes only what they leave idle: the compiles keep both cores
# busy to the end, and a core ctest leaves waiting (a test that waits out a peer, the last long test)
# is where it runs. Once they are done it has nothing of ours left to give way to, so where the
# system allows it gets its normal priority back (`lift`): at the lowest, a machine busy with other
# work would leave it waiting there for most of an hour.
PAGE_TYPECHECK_BESIDE_CMD = cd ui && nice -n 19 npm run typecheck
TEST_BUILD_CMD = cmake -S . -B $(TEST_BUILD_DIR) $(TEST_CMAKE_FLAGS) && cmake --build $(TEST_BUILD_DIR) -j $(JOBS)
# ctest shares slots out among the tests (CMakeLists.txt): each takes one, save those that mostly
# wait out a peer's time limit, which run beside them; so it may start a few more tests than there
# are slots. There are half as many slots again as JOBS: most tests spend part of their time
# waiting on a program, a server or a peer they started, and with a slot a core the cores stood
# idle about a tenth of the time (on two cores, three slots ended ctest about 8 % sooner, in pairs
# crossed between two trees; four gained nothing more).
CTEST_SLOTS = $$(( (3 * $(JOBS) + 1) / 2 ))
CTEST_CORES_FILE = $(TEST_BUILD_DIR)/ctest-cores.json
CTEST_CMD = echo "{\"version\":{\"major\":1,\"minor\":0},\"local\":[{\"cores\":[{\"id\":\"0\",\"slots\":$(CTEST_SLOTS)}]}]}" \
	  > $(CTEST_CORES_FILE) && \
	ctest --test-dir $(TEST_BUILD_DIR) --output-on-failure -j $$(( 2 * $(CTEST_SLOTS) + 2 )) \
	  --resource-spec-file $(abspath $(CTEST_CORES_FILE))
UITEST_CMD = cd ui && npx vitest run
E2E_CMD = cd ui && VELQUORN_BINARY="$(CURDIR)/$(TEST_BUILD_DIR)/velquorn" node e2e/run.mjs --concurrency $(E2E_JOBS) $(E2E_FILES)

test-build: deps
	$(TEST_BUILD_CMD)

test-cmake-flags:
	@echo '$(TEST_CMAKE_FLAGS)'

ctest: test-build
	$(CTEST_CMD)

uitest: deps
	$(UITEST_CMD)

# Browser tests: headless Chromium against `velquorn --serve` of the test build, each server on
# a temporary data folder (ui/e2e/harness.mjs).
e2e: test-build
	$(MAKE) --no-print-directory e2e-run

e2e-run:
	$(E2E_CMD)

# The accessibility walk (ui/e2e/accessibility_walk.mjs): every route of the page with a seeded
# record behind it, its tabs, its main dialogs and a date box's calendar open, through axe-core; any
# critical or serious finding fails it. It takes a minute and a half on one server, longer than a
# file of the browser suite should, so it runs on its own. `A11Y_PAGE=ui/dist` checks a page
# bundled after the program was built (ui/e2e/harness.mjs, VELQUORN_PAGE_DIST).
A11Y_CMD = cd ui && VELQUORN_BINARY="$(CURDIR)/$(TEST_BUILD_DIR)/velquorn" $(if $(A11Y_PAGE),VELQUORN_PAGE_DIST="$(abspath $(A11Y_PAGE))") node e2e/run.mjs e2e/accessibility_walk.mjs

a11y: test-build
	$(MAKE) --no-print-directory a11y-run

a11y-run:
	$(A11Y_CMD)

# Every phase once, in order, timed. The times print at the end whatever happened: a phase whose
# prerequisite failed is skipped and named, the others still run, and the exit code is the first
# failing phase's. The page's packages and its bundle are steps of the C++ build, which runs its
# compiles beside them; their own times are read from the build's log. The page's type check needs
# nothing else the C++ build makes and runs on one core, so it runs beside the C++ build and ctest,
# from their start, at the lowest priority: it installs the page's packages itself first, and the
# build, whose jobs reach that step only late, waits for that install or finds it done
# (scripts/install-deps.sh takes a lock). Its output is shown when it is collected after them. The phases that use the page's
# packages make sure of them first (nothing to do once the C++ build has run).
test:
	@rc=0; failed=" "; broke=""; report=""; declare -A label_of start_of pid_of log_of; \
	skipped() { \
	  local id="$$1" n; \
	  for n in $$2; do \
	    if [[ "$$failed" == *" $$n "* ]]; then \
	      failed+="$$id "; report+="$$(printf '  %-15s skipped: %s did not pass' "$${label_of[$$id]}" "$${label_of[$$n]}")"$$'\n'; return 0; \
	    fi; \
	  done; \
	  return 1; \
	}; \
	record() { \
	  local id="$$1" code="$$2" end="$$3" label="$${label_of[$$1]}" secs; \
	  secs=$$(( (end - start_of[$$id]) / 1000000 )); \
	  report+="$$(printf '  %-15s %4d.%d s' "$$label" $$((secs / 1000)) $$((secs % 1000 / 100)))$$4"; \
	  if [ "$$code" -ne 0 ]; then \
	    failed+="$$id "; broke+=" $$label,"; report+="  FAILED (exit $$code)"; [ $$rc -ne 0 ] || rc=$$code; \
	  fi; \
	  report+=$$'\n'; \
	}; \
	phase() { \
	  local id="$$1" code; label_of[$$id]="$$2"; \
	  skipped "$$id" "$$3" && return; \
	  echo "==> $$2"; start_of[$$id]=$$(date +%s%N); \
	  ( eval "$$4" ); code=$$?; \
	  record "$$id" $$code $$(date +%s%N); \
	}; \
	beside() { \
	  local id="$$1"; label_of[$$id]="$$2"; \
	  skipped "$$id" "$$3" && return; \
	  log_of[$$id]=$$(mktemp); start_of[$$id]=$$(date +%s%N); \
	  { ( eval "$$4" ); echo "$$? $$(date +%s%N)" > "$${log_of[$$id]}.end"; } > "$${log_of[$$id]}" 2>&1 & pid_of[$$id]=$$!; \
	}; \
	lift() { \
	  local p; \
	  for p in $$(pgrep -P "$$1" 2>/dev/null); do renice -n 0 -p "$$p" >/dev/null 2>&1; lift "$$p"; done; \
	}; \
	collect() { \
	  local id="$$1" log="$${log_of[$$1]:-}" code end; \
	  [ -n "$$log" ] || return 0; \
	  lift "$${pid_of[$$id]}"; \
	  wait "$${pid_of[$$id]}"; \
	  echo "==> $${label_of[$$id]} ($$2)"; cat "$$log"; \
	  read -r code end < "$$log.end" || { code=1; end=$$(date +%s%N); }; \
	  rm -f "$$log" "$$log.end"; \
	  record "$$id" "$$code" "$$end" " ($$2)"; \
	}; \
	within() { \
	  local label="$$1" output="$$2" parent="$$3" took; \
	  [ -n "$${start_of[$$parent]:-}" ] || return 0; \
	  took=$$(awk -v out="$$output" -v since="$${start_of[$$parent]}" \
	    '$$4 == out && $$3 >= since { ms = $$2 - $$1 } END { if (ms != "") printf "%4d.%d s", ms / 1000, ms % 1000 / 100 }' \
	    "$(TEST_BUILD_DIR)/.ninja_log" 2>/dev/null); \
	  report+="$$(printf '  %-15s %s (inside the %s)' "$$label" "$${took:-  up to date}" "$${label_of[$$parent]}")"$$'\n'; \
	}; \
	phase packages "packages" "" 'bash scripts/install-deps.sh --system'; \
	beside types "type check" "packages" '$(PAGE_PACKAGES_CMD) && $(PAGE_TYPECHECK_BESIDE_CMD)'; \
	phase cxx "C++ build" "packages" '$(TEST_BUILD_CMD)'; \
	within "page packages" "$(CURDIR)/ui/node_modules/.velquorn-lock-stamp" cxx; \
	within "page build" "$(CURDIR)/ui/dist/index.html" cxx; \
	phase ctest "ctest" "cxx" '$(CTEST_CMD)'; \
	collect types "beside the C++ build and ctest"; \
	phase vitest "Vitest" "packages" '$(PAGE_PACKAGES_CMD) && $(UITEST_CMD)'; \
	phase browser "browser tests" "cxx" '$(E2E_CMD)'; \
	echo; echo "make test: phase times (wall clock)"; printf '%s' "$$report"; \
	if [ $$rc -ne 0 ]; then echo "make test: FAILED in$${broke%,}"; else echo "make test: all phases passed"; fi; \
	exit $$rc

bench: deps
	cmake -S . -B $(BENCH_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELQUORN_TESTS=OFF -DVELQUORN_BENCH=ON
	cmake --build $(BENCH_BUILD_DIR) -j $(JOBS)
	for b in $(BENCH_BUILD_DIR)/bench_*; do $$b; done

# The host under load and faults from other processes at the whole scale (`make test` runs the same
# scripts small): many machines writing (56 sessions x 200 requests, its wall time and 99th
# percentile printed), cuts before the reply, a revoke and maintenance with force during writes,
# five kills and restarts, and a soak of VELQUORN_SOAK_MINUTES minutes (3 unless set). On the
# test build's host driver, one script after another so each has the machine's cores to itself;
# each prints its seed (VELQUORN_WIRE_SEED=N repeats a run) and figures, and the load of the
# machine is printed before and after. Every script runs; the exit code is the first failure's.
# Memory handed back is measured on a driver built without the sanitizers as well: AddressSanitizer's
# allocator keeps freed blocks for its own reuse, so only a plain build shows what the host returns.
LOAD_PLAIN_BUILD_DIR ?= build-load
LOAD_SCRIPTS ?= tests/wire/test_host_writes.py tests/wire/test_host_faults.py tests/wire/test_host_kill.py \
	tests/wire/test_host_soak.py
load: deps
	cmake -S . -B $(TEST_BUILD_DIR) $(TEST_CMAKE_FLAGS)
	cmake --build $(TEST_BUILD_DIR) -j $(JOBS) --target velquorn_host_driver
	cmake -S . -B $(LOAD_PLAIN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(LOAD_PLAIN_BUILD_DIR) -j $(JOBS) --target velquorn_host_driver
	@rc=0; uptime; \
	for script in $(LOAD_SCRIPTS); do \
	  echo "==> $$script"; start=$$(date +%s); \
	  VELQUORN_LOAD=whole VELQUORN_PLAIN_HOST_DRIVER=$(CURDIR)/$(LOAD_PLAIN_BUILD_DIR)/velquorn_host_driver \
	  ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=4 \
	    python3 $$script $(TEST_BUILD_DIR)/velquorn_host_driver; code=$$?; \
	  echo "<== $$script: exit $$code after $$(( $$(date +%s) - start )) s"; \
	  [ $$code -eq 0 ] || [ $$rc -ne 0 ] || rc=$$code; \
	done; \
	uptime; exit $$rc

# The tests built with ThreadSanitizer in a folder of their own, running the tests that drive the
# host's shared state from several threads at once (among them many sessions writing one company
# through the request path, and the handlers that talk to loopback servers on threads of their
# own), and the host's and client's sessions over real connections (less the two that wait out a
# silent peer). Not part of `make test`.
TSAN_BUILD_DIR ?= build-tsan
TSAN_FILTER ?= *Eight*:*Thread*:RequestContext.*:HostSession.*:HostStop.*:ConnectionLimits.*:HostClient.*:HostWrites.*:OperationTable.SessionsAskingAtOnceSeeOneWholeTable:BankingOperations.OutsideExchanges*:BankingOperations.MailIsBounded*:BankingOperations.AFeedSync*-*Silent*
tsan: deps
	cmake -S . -B $(TSAN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELQUORN_TSAN=ON -DCMAKE_CXX_FLAGS_DEBUG=-O1\ -g1
	cmake --build $(TSAN_BUILD_DIR) -j $(JOBS) --target velquorn_tests
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 $(TSAN_BUILD_DIR)/velquorn_tests --gtest_filter='$(TSAN_FILTER)'

# libFuzzer over the fuzz targets (tests/fuzz), built over the whole core with clang-16 (installed
# first when missing), each target at most FUZZ_SECONDS long (default 600) or FUZZ_RUNS executions;
# FUZZ_PARALLEL targets at once. `make test` builds the same targets and replays their corpora.
fuzz:
	JOBS=$(JOBS) bash scripts/fuzz.sh

# The README's two commands (`make run` up to its start line, then `make test`) in a minimal Debian
# 12 root made with debootstrap, each phase timed (scripts/fresh-check.sh; needs root). Not part of
# `make test`: it installs everything from nothing and builds twice cold.
fresh-check:
	JOBS=$(JOBS) bash scripts/fresh-check.sh

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR) $(BENCH_BUILD_DIR) $(TSAN_BUILD_DIR) build-fuzz ui/dist
