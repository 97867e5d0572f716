#!/usr/bin/env bash
# What a cold test build costs: builds the sanitizer test tree from nothing into a scratch folder
# with ccache off, timing every compile and link, and prints the summed compile CPU time, the
# 15 slowest objects and the link times.
#
#   scripts/build-cost.sh                  # this checkout, JOBS jobs (default: all cores)
#   scripts/build-cost.sh --source DIR     # another checkout
#   scripts/build-cost.sh --keep DIR       # build into DIR and keep it (default: a temp folder)
#   scripts/build-cost.sh --phases         # also split the compiler's time by its phases
#
# CPU time (user + sys of the compiler) is the figure to compare: wall time depends on what else
# the machine is doing, CPU time hardly does. The build also installs the page's packages when
# they are missing and bundles the page (ui/dist), which the program embeds: steps that count in
# the wall time only.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source_dir="$here"
keep=""
phases=""
jobs="${JOBS:-$(nproc)}"
while [ $# -gt 0 ]; do
  case "$1" in
    --source) source_dir="$(cd "$2" && pwd)"; shift 2 ;;
    --keep) keep="$2"; shift 2 ;;
    --phases) phases=1; shift ;;
    -j) jobs="$2"; shift 2 ;;
    *) echo "build-cost: unknown argument $1" >&2; exit 2 ;;
  esac
done

# The test build's own CMake settings, so this measures exactly what `make test` builds.
if ! cmake_flags="$(make -s --no-print-directory -C "$source_dir" test-cmake-flags 2>/dev/null)"; then
  echo "build-cost: $source_dir/Makefile has no test-cmake-flags target" >&2
  exit 2
fi

if [ -n "$keep" ]; then
  mkdir -p "$keep"
  scratch="$(cd "$keep" && pwd)"
  rm -rf "${scratch:?}"/*
else
  scratch="$(mktemp -d "${TMPDIR:-/tmp}/velquorn-build-cost.XXXXXX")"
  trap 'rm -rf "$scratch"' EXIT
fi
build="$scratch/build"
log="$scratch/times.log"
mkdir -p "$build"
: > "$log"

# The launcher runs one compile or link and appends "kind cpu-seconds wall-seconds output
# peak-MB". GNU time counts the compiler driver and every process it ran (cc1plus, as, ld), and
# its peak is that of the largest of them (cc1plus); without GNU time, Bash's `time` counts the
# same and the peak is written as 0.
launcher="$scratch/timed"
cat > "$launcher" <<'EOF'
#!/usr/bin/env bash
kind="$1"; log="$2"; shift 2
out="?"; prev=""
for a in "$@"; do [ "$prev" = "-o" ] && out="$a"; prev="$a"; done
if [ -x /usr/bin/time ]; then
  times="$(mktemp)"
  /usr/bin/time -o "$times" -f '%e %U %S %M' "$@"
  rc=$?
  read -r wall u s kb < <(tail -n 1 "$times")
  rm -f "$times"
else
  exec 3>&2 4>&1
  TIMEFORMAT='%3R %3U %3S'
  t=$( { time "$@" 2>&3 1>&4; } 2>&1 )
  rc=$?
  read -r wall u s <<< "$t"
  kb=0
fi
echo "$kind $u $s $wall $out $kb" | awk '{ print $1, $2 + $3, $4, $5, int($6 / 1024) }' >> "$log"
exit $rc
EOF
chmod +x "$launcher"

export CCACHE_DISABLE=1
start=$SECONDS
# CCACHE_PROGRAM set beforehand stops CMake looking for ccache and makes the timer the launcher.
eval "flags=($cmake_flags)"
# The compiler's own report of where its time went (-ftime-report), printed after each step's line
# in the build's log. Its timers add to the compile they time, so a build with --phases is
# compared only with another build with it.
if [ -n "$phases" ]; then flags+=("-DCMAKE_CXX_FLAGS=-ftime-report"); fi
cmake -S "$source_dir" -B "$build" "${flags[@]}" \
  -DCCACHE_PROGRAM="$launcher;compile;$log" \
  -DCMAKE_CXX_LINKER_LAUNCHER="$launcher;link;$log" > "$scratch/configure.log"
configured=$SECONDS
cmake --build "$build" -j "$jobs" > "$scratch/build.log" 2>&1 || {
  tail -n 40 "$scratch/build.log" >&2
  echo "build-cost: the build failed (log above)" >&2
  exit 1
}
end=$SECONDS

lines=$(find "$source_dir/src" "$source_dir/tests" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) \
  -print0 | xargs -0 cat | wc -l)
rel() { sed "s|$build/||; s|CMakeFiles/||"; }

awk -v lines="$lines" -v jobs="$jobs" -v configure=$((configured - start)) \
    -v wall=$((end - configured)) -v load="$(cut -d' ' -f1-3 /proc/loadavg)" '
  $1 == "compile" { n++; cpu += $2; cwall += $3; if ($5 > peak) peak = $5 }
  $1 == "link" { ln++; lcpu += $2; lwall += $3 }
  END {
    printf "cold test build, ccache off, %d jobs (load average at the end: %s)\n", jobs, load
    printf "  configure %d s, build %d s wall\n", configure, wall
    printf "  compile: %d objects, %.1f s CPU (%.1f s wall summed), the largest compile %d MB\n", n, cpu, cwall, peak
    # mold finishes its work in a forked child that the launcher cannot time: links count in wall time.
    printf "  link:    %d programs/libraries, %.1f s wall summed\n", ln, lwall
    printf "  source:  %d lines in src/ and tests/, %.1f s compile CPU per thousand lines\n", lines, cpu / (lines / 1000)
  }' "$log"
echo "  compile CPU by group (s, objects):"
rel < "$log" | awk '
  $1 != "compile" { next }
  {
    if ($4 ~ /^velquorn_core\.dir\/unity\//) g = "core, unity batches"
    else if ($4 ~ /^velquorn_core\.dir\//) g = "core, the rest"
    else if ($4 ~ /^velquorn_test(s|_areas)\.dir\/unity\//) g = "tests, unity batches"
    else if ($4 ~ /^velquorn_test_support\.dir\//) g = "test support"
    else g = "programs, desktop, fuzz replay, tools"
    cpu[g] += $2; n[g]++
  }
  END { for (g in cpu) printf "    %7.1f %3d  %s\n", cpu[g], n[g], g }' | sort -k1,1 -g -r
# From Ninja's log (start and end of every step, in ms): the page's steps, which the launcher does
# not see, and the time a job slot stood idle, at the end above all, while a last long job ran.
awk -v jobs="$jobs" -F'\t' '
  /^#/ || seen[$1, $2, $5]++ { next }
  { s[NR] = $1 / 1000; e[NR] = $2 / 1000; if (e[NR] > end) end = e[NR]
    if ($4 ~ /velquorn-lock-stamp$/) printf "  page packages: %.1f s (from %.0f s)\n", e[NR] - s[NR], s[NR]
    if ($4 ~ /ui\/dist\/index\.html$/) printf "  page bundle:   %.1f s (from %.0f s)\n", e[NR] - s[NR], s[NR] }
  END {
    steps = 0
    for (t = 0; t < end; t += 0.25) {
      running = 0
      for (i in s) if (s[i] <= t && t < e[i]) running++
      free[++steps] = running < jobs ? jobs - running : 0
      if (!free[steps]) full = steps
    }
    for (k = 1; k <= steps; k++) { idle += free[k] / 4; if (k > full) tail += free[k] / 4 }
    printf "  idle job slots: %.0f slot-seconds, %.0f of them in the last %.0f s, after the last moment all %d were busy\n",
      idle, tail, (steps - full) / 4, jobs
  }' "$build/.ninja_log"
# What ran in the build's last minute: the steps that ended then, with when they started and ended,
# so that a step holding the end alone (and what it waited for) shows.
echo "  the last minute's steps (start s, end s, step):"
awk -F'\t' '/^#/ || seen[$1, $2, $5]++ { next } { print $1 / 1000, $2 / 1000, $4 }' "$build/.ninja_log" |
  sort -k2,2 -g | awk '{ line[NR] = $0; end[NR] = $2 } END {
    for (i = 1; i <= NR; i++) if (end[i] > end[NR] - 60) { split(line[i], f, " "); printf "    %7.1f %7.1f  %s\n", f[1], f[2], f[3] } }' |
  sed "s|$build/||; s|CMakeFiles/||"
if [ -n "$phases" ]; then
  # cc1plus's phases, user + sys, summed over the compiles of each group; what the launcher timed
  # beyond the compiler's own total is the assembler's and the driver's.
  echo "  compiler phases by group (s of CPU: parsing, code generation, the other phases, the compiler's total; then the assembler and the driver):"
  awk -v times="$log" -v build="$build/" '
    function group(o) {
      if (o ~ /^velquorn_core\.dir\//) return "core"
      if (o ~ /^velquorn_test(s|_areas|_support)\.dir\//) return "tests"
      return "programs, desktop, fuzz replay, tools"
    }
    function cpu(line,   t, v) {
      split(line, t, ":"); gsub(/\([^)]*\)/, "", t[2]); split(t[2], v, " "); return v[1] + v[2]
    }
    BEGIN {
      while ((getline line < times) > 0) {
        split(line, f, " ")
        if (f[1] != "compile") continue
        o = f[4]; sub("^" build, "", o); sub("^CMakeFiles/", "", o); launched[group(o)] += f[2]
      }
    }
    /^\[[0-9]+\/[0-9]+\] Building CXX object / { o = $NF; sub("^CMakeFiles/", "", o); g = group(o); next }
    /^ phase parsing / { parse[g] += cpu($0); next }
    /^ phase opt and generate / { gen[g] += cpu($0); next }
    /^ phase / { other[g] += cpu($0); next }
    /^ TOTAL / { total[g] += cpu($0); next }
    END {
      for (g in total)
        printf "    %7.1f %7.1f %7.1f %7.1f %7.1f  %s\n", parse[g], gen[g], other[g], total[g], launched[g] - total[g], g
    }' "$scratch/build.log" | sort -k4,4 -g -r
fi
echo "  slowest objects (CPU s, wall s, peak MB):"
grep '^compile ' "$log" | sort -k2,2 -g -r | head -n 15 | rel | awk '{ printf "    %7.1f %7.1f %6d  %s\n", $2, $3, $5, $4 }'
echo "  links (wall s):"
grep '^link ' "$log" | sort -k3,3 -g -r | rel | awk '{ printf "    %7.1f  %s\n", $3, $4 }'
[ -n "$keep" ] && echo "  per-step times: $log"
exit 0
