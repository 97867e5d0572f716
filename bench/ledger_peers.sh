#!/usr/bin/env bash
# The ledger benchmark's books read by two plain-text accounting programs, for the figures the
# reports are set beside. The books are a copy written by bench_custom_reports
# (VELQUORN_BENCH_BOOKS_COPY=<file> bench_custom_reports), exported here as a plain-text journal
# (one transaction per entry, accounts named category:number, amounts signed debit-positive), then
# each reading is timed as a whole process. Before the timings the balances of every account at two
# dates, as each program gives them, are checked against a plain sum of the lines to the cent.
#
#   bench/ledger_peers.sh BOOKS.db OUT_DIR [RUNS]
#
# Prints one line per reading (median wall seconds and peak MiB over RUNS runs, 3 by default) and
# keeps every program's output in OUT_DIR. Runs on the processors it is given (taskset).
set -euo pipefail

books="$1"
out="$2"
runs="${3:-3}"
mkdir -p "$out"
journal="$out/books.journal"

sqlite3 "$books" >"$journal" <<'SQL'
.mode list
.headers off
SELECT je.entry_date || ' ' || je.entry_number || char(10) ||
       group_concat('    ' || at.category || ':' || a.account_number || '  ' ||
                    printf('%.2f', COALESCE(l.debit_amount, 0) - COALESCE(l.credit_amount, 0)), char(10)) ||
       char(10)
FROM journal_entries je
JOIN journal_entry_lines l ON l.journal_entry_id = je.id
JOIN accounts a ON a.id = l.account_id
JOIN account_types at ON at.id = a.account_type_id
WHERE je.is_posted = 1
GROUP BY je.id ORDER BY je.entry_date, je.id;
SQL
echo "journal: $(grep -c '^20' "$journal") transactions, $(grep -c '^    ' "$journal") postings"

# Every account's balance at a date, in cents, sorted: from the lines, and from each program.
sums_of_lines() {
  sqlite3 "$books" "SELECT at.category || ':' || a.account_number, SUM(CAST(round(COALESCE(l.debit_amount, 0) * 100) AS INTEGER) - CAST(round(COALESCE(l.credit_amount, 0) * 100) AS INTEGER)) FROM journal_entries je JOIN journal_entry_lines l ON l.journal_entry_id = je.id JOIN accounts a ON a.id = l.account_id JOIN account_types at ON at.id = a.account_type_id WHERE je.is_posted = 1 AND je.entry_date <= '$1' GROUP BY a.id HAVING SUM(CAST(round(COALESCE(l.debit_amount, 0) * 100) AS INTEGER) - CAST(round(COALESCE(l.credit_amount, 0) * 100) AS INTEGER)) <> 0" |
    awk -F'|' '{ print $1, $2 }' | sort
}
# Both take -e as the first day not included.
ledger_sums() {
  ledger -f "$journal" bal --flat --no-total -e "$1" -F '%(account) %(quantity(display_total))\n' |
    awk '{ v = $2; gsub(",", "", v); printf "%s %.0f\n", $1, v * 100 }' | awk '$2 != 0' | sort
}
hledger_sums() {
  hledger -f "$journal" bal --flat --no-total -e "$1" -O csv |
    tail -n +2 | tr -d '"' | awk -F, '{ v = $2; printf "%s %.0f\n", $1, v * 100 }' | awk '$2 != 0' | sort
}
for pair in "2023-06-30 2023-07-01" "2024-12-31 2025-01-01"; do
  set -- $pair
  sums_of_lines "$1" >"$out/lines-$1.txt"
  ledger_sums "$2" >"$out/ledger-$1.txt"
  hledger_sums "$2" >"$out/hledger-$1.txt"
  for peer in ledger hledger; do
    if cmp -s "$out/lines-$1.txt" "$out/$peer-$1.txt"; then
      echo "agree: $peer, every account at $1 ($(wc -l <"$out/lines-$1.txt") accounts)"
    else
      echo "DIFFER: $peer at $1 (see $out/$peer-$1.txt against $out/lines-$1.txt)"
    fi
  done
done

# One reading timed: RUNS runs, the median wall time and peak resident memory.
timed() {
  local name="$1"
  shift
  local walls=() peaks=()
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %M' -o "$out/time.tmp" "$@" >"$out/$(tr -c 'A-Za-z0-9\n' '_' <<<"$name").out" 2>&1
    read -r wall kib <"$out/time.tmp"
    walls+=("$wall")
    peaks+=("$kib")
  done
  local wall_median peak_median
  wall_median=$(printf '%s\n' "${walls[@]}" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
  peak_median=$(printf '%s\n' "${peaks[@]}" | sort -g | awk '{ a[NR] = $1 } END { printf "%.0f", a[int((NR + 1) / 2)] / 1024 }')
  printf '%-40s %8s s %6s MiB   (runs: %s; load %s)\n' "$name" "$wall_median" "$peak_median" "${walls[*]}" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
}

for peer in ledger hledger; do
  timed "$peer bal (trial balance, end)" "$peer" -f "$journal" bal --flat
  timed "$peer bal (trial balance, 2023-06-30)" "$peer" -f "$journal" bal --flat -e 2023-07-01
  timed "$peer bal (P&L, 2024)" "$peer" -f "$journal" bal --flat -b 2024-01-01 -e 2025-01-01 revenue expense
  timed "$peer bal (P&L, 2024-01-01..06-14)" "$peer" -f "$journal" bal --flat -b 2024-01-01 -e 2024-06-15 revenue expense
  timed "$peer bal (balance sheet, end)" "$peer" -f "$journal" bal --flat -e 2025-01-01 asset liability equity
  timed "$peer reg (every line, 2024-06)" "$peer" -f "$journal" reg -b 2024-06-01 -e 2024-07-01
  timed "$peer reg (every line)" "$peer" -f "$journal" reg
done
rm -f "$out/time.tmp"
# A listing of every posting is large and says nothing the timing does not: not kept.
find "$out" -name '*.out' -size +20M -delete
