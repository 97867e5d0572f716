#!/usr/bin/env bash
# `make fuzz`: installs clang-16 with libFuzzer when missing, builds the fuzz targets of
# tests/fuzz with it and runs each for FUZZ_SECONDS (default 600). New inputs go to
# build-fuzz/corpus/<target>, findings to build-fuzz/findings/<target>/; copy a finding into
# tests/fuzz/corpus/<target> once it is mended, so the test build replays it from then on.
#
# The readers' targets are built from their own sources (tests/fuzz/CMakeLists.txt); the five that
# run or read the host's operations or a whole import on a company are built with the whole core
# instrumented (the main build with VELQUORN_FUZZ, in build-fuzz/core).
#   FUZZ_TARGETS="remote_operation host_session"   only these targets (default: all)
#   FUZZ_PARALLEL=4                                 run this many targets at once (default 1)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${FUZZ_SECONDS:-600}"
jobs="${JOBS:-$(nproc)}"

packages=(clang-16 libclang-rt-16-dev)
missing=()
for p in "${packages[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)"
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  echo "fuzz: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

whole_core=(iif_preview qbxml_request host_session remote_operation host_reply)
wanted=(${FUZZ_TARGETS:-})
parallel="${FUZZ_PARALLEL:-1}"
wants() {
  [ "${#wanted[@]}" -eq 0 ] && return 0
  local w
  for w in "${wanted[@]}"; do [ "$w" = "$1" ] && return 0; done
  return 1
}

readers_needed=() core_needed=()
for src in "$here"/tests/fuzz/*_fuzz.cpp; do
  name="$(basename "$src" _fuzz.cpp)"
  wants "$name" || continue
  if [[ " ${whole_core[*]} " == *" $name "* ]]; then core_needed+=("fuzz_$name"); else readers_needed+=("fuzz_$name"); fi
done
# Only the targets asked for are built (the readers' library and the reader program with them).
if [ "${#readers_needed[@]}" -gt 0 ]; then
  cmake -S "$here/tests/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-16
  cmake --build "$build" -j "$jobs" --target "${readers_needed[@]}"
fi
if [ "${#core_needed[@]}" -gt 0 ]; then
  cmake -S "$here" -B "$build/core" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_COMPILER=clang++-16 \
    -DVELQUORN_FUZZ=ON -DVELQUORN_TESTS=OFF
  cmake --build "$build/core" -j "$jobs" --target "${core_needed[@]}"
  for t in "${core_needed[@]}"; do ln -sf "core/$t" "$build/$t"; done
fi

run_one() {
  local target="$1" name
  name="$(basename "$target")"; name="${name#fuzz_}"
  mkdir -p "$build/corpus/$name" "$build/findings/$name"
  echo "==> $name: ${seconds}s"
  # The checked-in corpus seeds the run and is only read; new inputs go to the build folder.
  if ! "$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
      -artifact_prefix="$build/findings/$name/" \
      "$build/corpus/$name" "$here/tests/fuzz/corpus/$name" > "$build/$name.log" 2>&1; then
    tail -n 40 "$build/$name.log"
    echo "fuzz: $name found a failing input; see $build/findings/$name/" >&2
    return 1
  fi
  grep -E "^(stat::|Done )" "$build/$name.log" | sed "s/^/$name: /"
}

rc=0 running=0
for target in "$build"/fuzz_*; do
  [ -x "$target" ] || continue
  name="$(basename "$target")"; name="${name#fuzz_}"
  wants "$name" || continue
  run_one "$target" &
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
exit $rc
