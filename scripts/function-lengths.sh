#!/usr/bin/env bash
# The longest functions of the core: every C++ function Universal Ctags finds under src, longest
# first, as "lines name file:line". A function's lines run from its name's line to its closing
# brace, comments and blank lines included.
#
#   scripts/function-lengths.sh            # those of 100 lines or more
#   scripts/function-lengths.sh 120        # those of 120 lines or more
#   scripts/function-lengths.sh 0 src/db   # every function under src/db
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
least="${1:-100}"
place="${2:-src}"
case "$least" in '' | *[!0-9]*) echo "usage: scripts/function-lengths.sh [LEAST-LINES] [FOLDER]" >&2; exit 2 ;; esac
command -v ctags >/dev/null 2>&1 || { echo "function-lengths: needs Universal Ctags (ctags)" >&2; exit 2; }

cd "$here"
ctags -R --languages=C++ --kinds-C++=f --fields=+ne -x --_xformat='%{end} %{line} %N %F' "$place" |
  awk -v least="$least" '$1 != "" && $1 + 0 > 0 { n = $1 - $2 + 1; if (n >= least) print n, $3, $4 ":" $2 }' |
  sort -rn
