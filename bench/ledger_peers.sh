#!/usr/bin/env bash
# The report benchmark's books read by two plain-text accounting programs, for the figures the
# reports are set beside. The books are a copy written by bench_reports
# (VELQUORN_BENCH_BOOKS_COPY=<file> bench_reports), which leaves its own figures of the same books
# in <file>.figures; bench_custom_reports writes a copy too, without classes, locations or figures.
# They are exported here as plain-text journals (one transaction per entry, accounts named
# category:number, amounts signed debit-positive; a second journal carries each line's class and
# location as tags), then each reading is timed as a whole process.
#
#   bench/ledger_peers.sh BOOKS.db OUT_DIR [RUNS]
#
# Before the timings the figures are checked to the cent: every account's balance at three dates
# from a plain sum of the lines and from each program; where ours were written, our trial balance
# against both with the years before the date's fiscal year closed into retained earnings (as ours
# closes them), the balance sheet at those dates, the profit and loss of 2024 to a mid-month date
# and to the year's end, and the same profit and loss by location. PEERS names the programs (both
# by default; hledger needs about 2.7 GB for 250,000 entries), CHECK_DATES and PROFIT_LOSS_ENDS
# the dates checked, FIGURES a folder of our figures other than <books>.figures (those a later build
# wrote of the same books: VELQUORN_BENCH_BOOKS_FROM=<books> VELQUORN_BENCH_FIGURES=<folder>
# bench_reports). Each check's run is timed into OUT_DIR/checks-timed.txt; then, unless
# SKIP_TIMINGS is set, prints one line per reading (median wall seconds and peak MiB over RUNS
# runs, 3 by default). Keeps every program's output in OUT_DIR. Runs on the processors it is
# given (taskset).
set -euo pipefail

books="$1"
out="$2"
runs="${3:-3}"
peers="${PEERS:-ledger hledger}"
figures="${FIGURES:-$books.figures}"
mkdir -p "$out"
journal="$out/books.journal"
tagged="$out/books-tagged.journal"

# One journal line per posting; with `tags`, the line's class and location below it.
export_journal() {
  local tags="$1"
  local tag_sql="''"
  if [ "$tags" = 1 ]; then
    tag_sql="COALESCE(char(10) || '      ; class: ' || cl.name, '') || COALESCE(char(10) || '      ; location: ' || lo.name, '')"
  fi
  sqlite3 "$books" <<SQL
.mode list
.headers off
SELECT je.entry_date || ' ' || je.entry_number || char(10) ||
       group_concat('    ' || at.category || ':' || a.account_number || '  ' ||
                    printf('%.2f', COALESCE(l.debit_amount, 0) - COALESCE(l.credit_amount, 0)) || $tag_sql,
                    char(10)) ||
       char(10)
FROM journal_entries je
JOIN journal_entry_lines l ON l.journal_entry_id = je.id
JOIN accounts a ON a.id = l.account_id
JOIN account_types at ON at.id = a.account_type_id
LEFT JOIN classes cl ON cl.id = l.class_id
LEFT JOIN locations lo ON lo.id = l.location_id
WHERE je.is_posted = 1
GROUP BY je.id ORDER BY je.entry_date, je.id;
SQL
}
export_journal 0 >"$journal"
echo "journal: $(grep -c '^20' "$journal") transactions, $(grep -c '^    [a-z]' "$journal") postings"
has_tags=$(sqlite3 "$books" "SELECT EXISTS (SELECT 1 FROM journal_entry_lines WHERE class_id IS NOT NULL OR location_id IS NOT NULL)")
if [ "$has_tags" = 1 ]; then
  export_journal 1 >"$tagged"
  echo "tagged journal: $(grep -c '; class: ' "$tagged") class tags, $(grep -c '; location: ' "$tagged") location tags"
fi

next_day() { date -d "$1 + 1 day" +%F; }

# "<name> <cents>" per line, the name being every field but the last (location names hold a
# space), zero amounts left out, sorted.
as_cents() {
  awk '{ v = $NF; gsub(",", "", v); $NF = ""; sub(/ $/, ""); c = sprintf("%.0f", v * 100); if (c != 0 && c != "-0") print $0, c }' | sort
}
# Every account's balance at a date, in cents: from the lines.
sums_of_lines() {
  sqlite3 "$books" "SELECT at.category || ':' || a.account_number, SUM(CAST(round(COALESCE(l.debit_amount, 0) * 100) AS INTEGER) - CAST(round(COALESCE(l.credit_amount, 0) * 100) AS INTEGER)) FROM journal_entries je JOIN journal_entry_lines l ON l.journal_entry_id = je.id JOIN accounts a ON a.id = l.account_id JOIN account_types at ON at.id = a.account_type_id WHERE je.is_posted = 1 AND je.entry_date <= '$1' GROUP BY a.id HAVING SUM(CAST(round(COALESCE(l.debit_amount, 0) * 100) AS INTEGER) - CAST(round(COALESCE(l.credit_amount, 0) * 100) AS INTEGER)) <> 0" |
    awk -F'|' '{ print $1, $2 }' | sort
}
# A program's run for a check, its wall time and peak memory kept in checks-timed.txt: on large
# books each run takes minutes, and these are readings too.
checked_run() {
  local what="$*"
  /usr/bin/time -f "%e s %M KiB  ${what//%/%%} (load $(cut -d' ' -f1-3 /proc/loadavg))" -a -o "$out/checks-timed.txt" "$@"
}
# Balances by account from each program, with the arguments given (-e is the first day left out).
ledger_sums() {
  checked_run ledger -f "$journal" bal --flat --no-total -F '%(account) %(quantity(display_total))\n' "$@" | as_cents
}
hledger_sums() {
  checked_run hledger -f "$journal" bal --flat --no-total -O csv "$@" |
    tail -n +2 | tr -d '"' | awk -F, '{ print $1, $2 }' | as_cents
}
# The profit and loss by location as "<location>:<account> <cents>", "(none)" for lines without
# one: ledger puts a line's location before its account, and leaves a line without one alone.
ledger_by_location() {
  checked_run ledger -f "$tagged" bal --flat --no-total --pivot location -F '%(account) %(quantity(display_total))\n' "$@" |
    awk '{ if ($0 ~ /^location:/) sub(/^location:/, ""); else $0 = "(none):" $0; print }' | as_cents
}
# hledger puts the location in place of the account: the location's total alone.
hledger_by_location() {
  checked_run hledger -f "$tagged" bal --flat --no-total --pivot location -O csv "$@" |
    tail -n +2 | tr -d '"' | awk -F, '{ print ($1 == "" ? "(none)" : $1), $2 }' | as_cents
}
# Our report by location summed to each location's total, as hledger gives it.
location_totals() {
  awk '{ v = $NF; $NF = ""; sub(/:[^:]*:[^:]* $/, ""); t[$0] += v } END { for (k in t) if (t[k] != 0) printf "%s %.0f\n", k, t[k] }' "$1" | sort
}

# Our trial balance and balance sheet close the years before the date's fiscal year: revenue and
# expense accounts hold that year only, and the retained earnings account takes in the years
# before. The same closing made of any figures: those at a date, less those before the year.
retained=$(sqlite3 "$books" "SELECT at.category || ':' || a.account_number FROM accounts a JOIN account_types at ON at.id = a.account_type_id WHERE a.system_role = 'retained_earnings'")
first_month=$(sqlite3 "$books" "SELECT COALESCE(MAX(fiscal_year_start_month), 1) FROM company_settings")
year_start() {
  local y=${1%%-*} m=${1#*-}
  m=${m%%-*}
  if [ "$((10#$m))" -lt "$first_month" ]; then y=$((y - 1)); fi
  printf '%s-%02d-01\n' "$y" "$first_month"
}
closed() {
  awk -v re="$retained" '
    FNR == NR { if ($1 ~ /^(revenue|expense):/) { before[$1] = $2; earned += $2 } next }
    { at[$1] = $2 }
    END {
      for (a in before) at[a] -= before[a]
      at[re] += earned
      for (a in at) if (at[a] != 0) printf "%s %.0f\n", a, at[a]
    }' "$2" "$1" | sort
}

checked=0
failed=0
agree() {
  local what="$1" want="$2" got="$3"
  checked=$((checked + 1))
  if cmp -s "$want" "$got"; then
    echo "agree: $what ($(wc -l <"$want") lines)"
  else
    failed=$((failed + 1))
    echo "DIFFER: $what (see $got against $want)"
  fi
}
ours() { sort "$figures/$1"; }
have() { [ -f "$figures/$1" ]; }

for d in ${CHECK_DATES:-2023-06-30 2024-06-14 2024-12-31}; do
  e=$(next_day "$d")
  sums_of_lines "$d" >"$out/lines-$d.txt"
  for peer in $peers; do
    "${peer}_sums" -e "$e" >"$out/$peer-$d.txt"
    agree "$peer, every account at $d" "$out/lines-$d.txt" "$out/$peer-$d.txt"
  done
  y=$(year_start "$d")
  if have "trial-$d.txt"; then
    ours "trial-$d.txt" >"$out/ours-trial-$d.txt"
    # Dates in one year share the figures before it: read once.
    [ -s "$out/lines-before-$y.txt" ] || sums_of_lines "$(date -d "$y - 1 day" +%F)" >"$out/lines-before-$y.txt"
    closed "$out/lines-$d.txt" "$out/lines-before-$y.txt" >"$out/lines-closed-$d.txt"
    agree "our trial balance at $d (years before $y closed)" "$out/lines-closed-$d.txt" "$out/ours-trial-$d.txt"
    for peer in $peers; do
      [ -s "$out/$peer-before-$y.txt" ] || "${peer}_sums" -e "$y" revenue expense >"$out/$peer-before-$y.txt"
      closed "$out/$peer-$d.txt" "$out/$peer-before-$y.txt" >"$out/$peer-closed-$d.txt"
      agree "our trial balance at $d (years before $y closed), $peer" "$out/$peer-closed-$d.txt" "$out/ours-trial-$d.txt"
    done
  fi
  if have "balance-sheet-$d.txt"; then
    ours "balance-sheet-$d.txt" >"$out/ours-balance-sheet-$d.txt"
    for peer in $peers; do
      # The closed figures' balance sheet accounts: the year's earnings are a computed line of
      # ours, with no account.
      grep -E '^(asset|liability|equity):' "$out/$peer-closed-$d.txt" >"$out/$peer-balance-sheet-$d.txt" || true
      agree "our balance sheet at $d, $peer" "$out/$peer-balance-sheet-$d.txt" "$out/ours-balance-sheet-$d.txt"
    done
  fi
done
for end in ${PROFIT_LOSS_ENDS:-2024-06-14 2024-12-31}; do
  e=$(next_day "$end")
  name="profit-loss-2024-01-01-$end.txt"
  if have "$name"; then
    ours "$name" >"$out/ours-$name"
    for peer in $peers; do
      "${peer}_sums" -b 2024-01-01 -e "$e" revenue expense >"$out/$peer-$name"
      agree "our profit and loss 2024-01-01..$end, $peer" "$out/$peer-$name" "$out/ours-$name"
    done
  fi
  name="by-location-2024-01-01-$end.txt"
  if have "$name" && [ "$has_tags" = 1 ]; then
    ours "$name" >"$out/ours-$name"
    location_totals "$out/ours-$name" >"$out/ours-totals-$name"
    for peer in $peers; do
      "${peer}_by_location" -b 2024-01-01 -e "$e" revenue expense >"$out/$peer-$name"
      if [ "$peer" = ledger ]; then
        agree "our profit and loss by location 2024-01-01..$end, every account, ledger" "$out/$peer-$name" "$out/ours-$name"
      else
        agree "our profit and loss by location 2024-01-01..$end, each location's total, $peer" "$out/$peer-$name" "$out/ours-totals-$name"
      fi
    done
  fi
done
echo "figures checked: $checked, differing: $failed"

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
  printf '%-58s %8s s %6s MiB   (runs: %s; load %s)\n' "$name" "$wall_median" "$peak_median" "${walls[*]}" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
}

# The checks' runs are enough where the timings below would take too long (SKIP_TIMINGS).
[ -z "${SKIP_TIMINGS:-}" ] || exit 0
for peer in $peers; do
  timed "$peer bal (trial balance, end)" "$peer" -f "$journal" bal --flat
  timed "$peer bal (trial balance, 2023-06-30)" "$peer" -f "$journal" bal --flat -e 2023-07-01
  timed "$peer bal (trial balance, 2024-06-14)" "$peer" -f "$journal" bal --flat -e 2024-06-15
  timed "$peer bal (P&L, 2024)" "$peer" -f "$journal" bal --flat -b 2024-01-01 -e 2025-01-01 revenue expense
  timed "$peer bal (P&L, 2024-01-01..06-14)" "$peer" -f "$journal" bal --flat -b 2024-01-01 -e 2024-06-15 revenue expense
  timed "$peer bal (balance sheet, end)" "$peer" -f "$journal" bal --flat -e 2025-01-01 asset liability equity
  timed "$peer bal (balance sheet, 2024-06-14)" "$peer" -f "$journal" bal --flat -e 2024-06-15 asset liability equity
  timed "$peer reg (every line, 2024-06)" "$peer" -f "$journal" reg -b 2024-06-01 -e 2024-07-01
  if [ "$has_tags" = 1 ]; then
    timed "$peer bal (P&L by location, 2024)" "$peer" -f "$tagged" bal --flat --pivot location -b 2024-01-01 -e 2025-01-01 revenue expense
    timed "$peer bal (P&L by location, 2024-01-01..06-14)" "$peer" -f "$tagged" bal --flat --pivot location -b 2024-01-01 -e 2024-06-15 revenue expense
    timed "$peer bal (by class, 2024)" "$peer" -f "$tagged" bal --flat --pivot class -b 2024-01-01 -e 2025-01-01
    if [ "$peer" = ledger ]; then
      timed "$peer bal (P&L of one class, 2024)" "$peer" -f "$tagged" bal --flat -b 2024-01-01 -e 2025-01-01 revenue expense '%class=Class 2'
    else
      timed "$peer bal (P&L of one class, 2024, by months)" "$peer" -f "$tagged" bal --flat -M -b 2024-01-01 -e 2025-01-01 revenue expense 'tag:class=Class 2'
    fi
  fi
  [ -n "${SKIP_WHOLE_REGISTER:-}" ] || timed "$peer reg (every line)" "$peer" -f "$journal" reg
done
rm -f "$out/time.tmp"
# A listing of every posting is large and says nothing the timing does not: not kept.
find "$out" -name '*.out' -size +20M -delete
