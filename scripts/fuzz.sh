#!/usr/bin/env bash
# `make fuzz`: builds the fuzz targets of tests/fuzz with libFuzzer (clang-16, installed by
# scripts/install-deps.sh --fuzz when missing) over the whole core, the same objects the test build
# replays the corpora with, and runs each target for a bounded time, printing its executions and
# findings. New inputs go to build-fuzz/corpus/<target>, findings to build-fuzz/findings/<target>/;
# copy a finding into tests/fuzz/corpus/<target> once it is mended, so the test build replays it
# from then on. PDF documents and XLS workbooks are read by the reader's own code without starting
# its program (tests/fuzz/reader_in_process.h); the test build's replay reads them through it.
#   FUZZ_SECONDS=600                  the most seconds a target runs (default 600)
#   FUZZ_RUNS=10000000                the most executions a target runs (default: no bound)
#   FUZZ_TARGETS="bank_csv iif_parse" only these targets (default: all)
#   FUZZ_PARALLEL=4                   run this many targets at once (default 1)
#   FUZZ_TMPDIR=/some/folder          where the targets write their files (default /dev/shm when
#                                     there is one, else the temporary folder)
#   FUZZ_LEAKS=0                      skip libFuzzer's leak check after each input that kept memory
#                                     (default 1: on; the targets' caches make it rerun often)
# Targets run in the order FUZZ_TARGETS names them, so the fastest can go first and reach their
# bound while the slow ones still run.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${FUZZ_SECONDS:-600}"
runs="${FUZZ_RUNS:--1}"
jobs="${JOBS:-$(nproc)}"
parallel="${FUZZ_PARALLEL:-1}"
leaks="${FUZZ_LEAKS:-1}"

bash "$here/scripts/install-deps.sh" --fuzz
# The sanitizers' reports name functions and lines through clang's own symbolizer.
# clang-16's packages install it as llvm-symbolizer-16 (or the unversioned name), not in its bin.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ]; then
  for symbolizer in /usr/lib/llvm-16/bin/llvm-symbolizer llvm-symbolizer-16 llvm-symbolizer; do
    if command -v "$symbolizer" > /dev/null; then
      ASAN_SYMBOLIZER_PATH="$(command -v "$symbolizer")"
      break
    fi
  done
fi
export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-}"
# A small quarantine and short allocation stacks: with the default 256 MB of freed memory held
# back per process, several targets at once push a shared machine into swap, and every input
# then pays page faults; a use after free of a recent input is still caught. Options given in
# ASAN_OPTIONS come last and win.
export ASAN_OPTIONS="quarantine_size_mb=16:malloc_context_size=8${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_COMPILER=clang++-16 \
  -DVELQUORN_FUZZ=ON -DVELQUORN_TESTS=OFF
cmake --build "$build" -j "$jobs" --target velquorn_fuzz

# The targets the build made a link for, or those asked for.
targets=()
if [ -n "${FUZZ_TARGETS:-}" ]; then
  for name in $FUZZ_TARGETS; do
    [ -L "$build/fuzz_$name" ] || { echo "fuzz: no target named $name" >&2; exit 2; }
    targets+=("$name")
  done
else
  for link in "$build"/fuzz_*; do [ -L "$link" ] && targets+=("$(basename "$link" | sed 's/^fuzz_//')"); done
fi

# The targets that write files (a backup to restore, a company to check) write them in their own
# folder under the temporary one: in memory when the machine has /dev/shm, as on a disk every
# input paid the file system's journal for creating and removing them.
if [ -z "${FUZZ_TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then FUZZ_TMPDIR=/dev/shm; fi
if [ -n "${FUZZ_TMPDIR:-}" ]; then export TMPDIR="$FUZZ_TMPDIR"; fi

run_one() {
  local name="$1" code=0 executions secs found
  mkdir -p "$build/corpus/$name" "$build/findings/$name"
  # The checked-in corpus seeds the run and is only read; new inputs go to the build folder.
  "$build/fuzz_$name" -max_total_time="$seconds" -runs="$runs" -print_final_stats=1 -timeout=10 \
    -detect_leaks="$leaks" \
    -artifact_prefix="$build/findings/$name/" \
    "$build/corpus/$name" "$here/tests/fuzz/corpus/$name" > "$build/$name.log" 2>&1 || code=$?
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$name.log" | tail -n 1)"
  secs="$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$build/$name.log" | tail -n 1)"
  found="$(find "$build/findings/$name" -type f | wc -l)"
  local rate="?"
  [ -n "$executions" ] && [ -n "$secs" ] && rate=$((executions / (secs > 0 ? secs : 1)))
  printf '%-24s %12s executions %6s s %8s exec/s %3d findings\n' "$name" "${executions:-?}" "${secs:-?}" \
    "$rate" "$found"
  if [ "$code" -ne 0 ]; then
    tail -n 40 "$build/$name.log" >&2
    echo "fuzz: $name stopped with exit $code; its inputs are in $build/findings/$name/" >&2
    return 1
  fi
}

echo "fuzz: ${#targets[@]} targets, each for at most $seconds s$([ "$runs" = -1 ] || echo " or $runs executions"), $parallel at a time"
rc=0 running=0
for name in "${targets[@]}"; do
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || rc=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || rc=1
  running=$((running - 1))
done
[ $rc -eq 0 ] && echo "fuzz: no findings" || echo "fuzz: FAILED: a target found an input that stops it"
exit $rc
