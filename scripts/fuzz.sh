#!/usr/bin/env bash
# `make fuzz`: installs clang-16 with libFuzzer when missing, builds the fuzz targets of
# tests/fuzz with it and runs each for FUZZ_SECONDS (default 600). New inputs go to
# build-fuzz/corpus/<target>, findings to build-fuzz/findings/<target>/; copy a finding into
# tests/fuzz/corpus/<target> once it is mended, so the test build replays it from then on.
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

cmake -S "$here/tests/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-16
cmake --build "$build" -j "$jobs"

rc=0
for target in "$build"/fuzz_*; do
  [ -x "$target" ] || continue
  name="$(basename "$target")"; name="${name#fuzz_}"
  mkdir -p "$build/corpus/$name" "$build/findings/$name"
  echo "==> $name: ${seconds}s"
  # The checked-in corpus seeds the run and is only read; new inputs go to the build folder.
  if ! "$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
      -artifact_prefix="$build/findings/$name/" \
      "$build/corpus/$name" "$here/tests/fuzz/corpus/$name"; then
    echo "fuzz: $name found a failing input; see $build/findings/$name/" >&2
    rc=1
  fi
done
exit $rc
