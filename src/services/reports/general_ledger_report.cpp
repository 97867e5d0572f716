// The general ledger (whole, or by its outline and one account at a time) and the statement of
// cash flows.
#include "services/reports/report_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <cmath>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/dates.h"
#include "common/json_writer.h"
#include "common/money.h"
#include "common/reply_outlet.h"
#include "db/all_rows.h"
#include "db/books_stamp.h"
#include "db/cash_marks.h"
#include "db/kept/entry_days.h"
#include "db/one_row.h"
#include "db/read_beside.h"
#include "models/json_io.h"
#include "db/month_balances.h"
#include "db/month_span.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/report_reads.h"

namespace velquorn::report_service {

using namespace detail;


namespace {

// What a collapse looks at in a line: its amounts and whether its entry is a reversal.
struct MirrorLine {
  double debit = 0;
  double credit = 0;
  bool reversal = false;
};
MirrorLine mirror_of(const GeneralLedgerEntry& e) {
  return {e.debit, e.credit, e.source_type && *e.source_type == "reversal"};
}

// Which lines a collapse hides: each reversal line with the nearest earlier line it mirrors
// (within half a cent).
std::vector<bool> hidden_by_reversals(const std::vector<MirrorLine>& lines) {
  std::vector<bool> marked(lines.size(), false);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (!lines[i].reversal || marked[i]) continue;
    for (std::size_t j = i; j-- > 0;) {
      if (marked[j] || lines[j].reversal) continue;
      if (money::is_zero(lines[j].debit - lines[i].credit) &&
          money::is_zero(lines[j].credit - lines[i].debit) &&
          money::is_positive(lines[j].debit + lines[j].credit)) {
        marked[i] = marked[j] = true;
        break;
      }
    }
  }
  return marked;
}

// Hides each reversal line with the line it mirrors; the running balances stay as computed over
// every line.
void collapse_reversals(std::vector<GeneralLedgerEntry>& lines) {
  std::vector<MirrorLine> mirrors;
  mirrors.reserve(lines.size());
  for (const auto& e : lines) mirrors.push_back(mirror_of(e));
  const std::vector<bool> marked = hidden_by_reversals(mirrors);
  std::size_t k = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!marked[i]) {
      if (k != i) lines[k] = std::move(lines[i]);
      ++k;
    }
  lines.resize(k);
}

}  // namespace

namespace {

// The period's lines (?1 to ?2): every account's through the date index, then each entry's
// lines; one account's (?3) through its own (account, entry) index within each run of the
// period's entry ids (?4), each entry's date then checked, so that the lines of the other
// accounts are never read.
std::string general_ledger_sql(std::string_view columns, bool one_account, std::string_view tail) {
  if (one_account)
    return fmt::format(
        "{} FROM json_each(?4) run CROSS JOIN journal_entry_lines jel CROSS JOIN journal_entries je "
        "LEFT JOIN classes cl ON cl.id = jel.class_id "
        "WHERE jel.account_id = ?3 AND jel.journal_entry_id BETWEEN run.value ->> 0 AND run.value ->> 1 "
        "AND je.id = jel.journal_entry_id AND je.entry_date >= ?1 AND je.entry_date <= ?2 {}",
        columns, tail);
  return fmt::format(
      "{} FROM journal_entries je CROSS JOIN journal_entry_lines jel "
      "LEFT JOIN classes cl ON cl.id = jel.class_id "
      "WHERE je.entry_date >= ?1 AND je.entry_date <= ?2 AND jel.journal_entry_id = je.id {}",
      columns, tail);
}

using EntrySpan = std::pair<std::int64_t, std::int64_t>;
using EntryRuns = std::vector<EntrySpan>;

// Ids this close together are read as one run: what lies between them is a few lines of deleted
// or other entries, dropped by their dates for less than another seek would cost.
constexpr std::int64_t kNearIds = 8;
// At most this many runs, each one more seek into every account's index: beyond it the runs
// closest together are joined, their gaps read and dropped by date.
constexpr std::size_t kMostRuns = 64;

// The runs of ids the period's entries make, in id order; none when the period has no entry.
// Entries are mostly posted in date order, so a period is one run; an entry dated back, or a
// later one posted among the period's, only adds a run, where one span from the first id to the
// last would have read the lines of every entry in between. The ids come in date order, so
// mostly rising: each rise of at most kNearIds goes on the run it follows, and the few runs left
// are put in id order and joined where they overlap or come within kNearIds, which gives the same
// runs as walking every id in order.
//
// The kept days (db/kept/entry_days.h) give each day's ids as one span where the day's entries
// are unbroken by others', so a year is read as its days rather than its entries; a day broken by
// others' entries has its own ids read. Each span holds exactly the day's ids, so the runs are
// the same either way.
Result<EntryRuns> entry_runs(db::Connection& c, std::string_view start, std::string_view end) {
  EntryRuns runs;
  bool in_order = true;
  const auto add = [&](std::int64_t first, std::int64_t last) {
    if (!runs.empty() && first > runs.back().second && first - runs.back().second <= kNearIds) {
      runs.back().second = last;
    } else {
      if (!runs.empty() && first <= runs.back().second) in_order = false;
      runs.emplace_back(first, last);
    }
  };
  const auto each_id = [&](const db::Statement& row) -> Status {
    std::int64_t id = 0;
    if (auto x = take(row.get_int64(0), id); !x) return x;
    add(id, id);
    return {};
  };
  Status r;
  if (db::entry_days_ready(c)) {
    // The broken days are read once the days' statement is done with.
    std::vector<std::string> broken;
    r = db::query_each(
        c, db::kEntryDaysSql,
        [&](const db::Statement& row) -> Status {
          std::int64_t first = 0, last = 0, entries = 0;
          if (auto x = take(row.get_int64(1), first); !x) return x;
          if (auto x = take(row.get_int64(2), last); !x) return x;
          if (auto x = take(row.get_int64(3), entries); !x) return x;
          if (entries == last - first + 1) {
            add(first, last);
          } else {
            auto day = row.get_text(0);
            if (!day) return fail(day.error());
            broken.emplace_back(std::move(*day));
          }
          return {};
        },
        start, end);
    for (std::size_t i = 0; r && i < broken.size(); ++i) r = db::query_each(c, db::kEntryIdsOfDaySql, each_id, broken[i]);
  } else {
    r = db::query_each(c, kGeneralLedgerEntryIdsSql, each_id, start, end);
  }
  if (!r) return fail(r.error());
  if (!in_order) {
    std::ranges::sort(runs);
    EntryRuns merged;
    for (const auto& run : runs) {
      if (!merged.empty() && run.first - merged.back().second <= kNearIds)
        merged.back().second = std::max(merged.back().second, run.second);
      else
        merged.push_back(run);
    }
    runs = std::move(merged);
  }
  if (runs.size() <= kMostRuns) return runs;
  // Join the gaps of the fewest ids until kMostRuns are left.
  std::vector<std::int64_t> gaps;
  gaps.reserve(runs.size() - 1);
  for (std::size_t i = 1; i < runs.size(); ++i) gaps.push_back(runs[i].first - runs[i - 1].second);
  std::size_t joins = runs.size() - kMostRuns;
  auto widest_joined = gaps.begin() + static_cast<std::ptrdiff_t>(joins - 1);
  std::nth_element(gaps.begin(), widest_joined, gaps.end());
  const std::int64_t most = *widest_joined;
  // Every gap narrower than the widest joined, then as many of its own width as are still due.
  joins -= static_cast<std::size_t>(std::count_if(gaps.begin(), gaps.end(), [&](std::int64_t g) { return g < most; }));
  EntryRuns joined{runs.front()};
  for (std::size_t i = 1; i < runs.size(); ++i) {
    const std::int64_t gap = runs[i].first - joined.back().second;
    if (gap < most || (gap == most && joins > 0)) {
      if (gap == most) --joins;
      joined.back().second = runs[i].second;
    } else {
      joined.push_back(runs[i]);
    }
  }
  return joined;
}

// The runs as the one-account read binds them: a JSON list of [first, last] pairs.
std::string runs_list(const EntryRuns& runs) {
  std::string out = "[";
  for (const auto& [first, last] : runs) fmt::format_to(std::back_inserter(out), "{}[{},{}]", out.size() > 1 ? "," : "", first, last);
  out += ']';
  return out;
}

// From the period's first entry id to its last.
EntrySpan span_of(const EntryRuns& runs) { return {runs.front().first, runs.back().second}; }

// One account's lines of one day (?4) whose entries lie within ids ?2 to ?3, in the order the
// period's lines are read (the day's date being the same for all): its first ?5.
constexpr std::string_view kAccountDayLinesSql =
    "SELECT jel.account_id, je.entry_date, je.entry_number, COALESCE(je.description, ''), "
    "jel.debit_amount, jel.credit_amount, je.source_type, je.source_id, cl.name "
    "FROM journal_entry_lines jel CROSS JOIN journal_entries je LEFT JOIN classes cl ON cl.id = jel.class_id "
    "WHERE jel.account_id = ?1 AND jel.journal_entry_id BETWEEN ?2 AND ?3 AND je.id = jel.journal_entry_id "
    "AND je.entry_date = ?4 ORDER BY je.id, jel.line_order, jel.id LIMIT ?5";

// The account's first `most` lines of the period from the kept days, day after day in date order:
// the same lines in the same order as the period's ordered read gives.
//
// A day whose entries are broken by others' (entries posted long after their date, such as a
// bank register brought in later) spans the ids of every entry posted between its first and its
// last: in large books hundreds of thousands, and the account's lines among them each looked up
// for its date, to keep the few of the day. Such a day is read within the runs of its own ids
// instead, the same lines for a read of its ids from the date index.
template <class Line>
Status first_lines_by_day(db::Connection& c, std::string_view start, std::string_view end, std::int64_t account_id,
                          std::int64_t most, Line& line) {
  struct Day {
    std::string date;
    std::int64_t first = 0;
    std::int64_t last = 0;
    bool broken = false;
  };
  std::vector<Day> days;
  auto r = db::query_each(
      c, db::kEntryDaysSql,
      [&](const db::Statement& row) -> Status {
        Day d;
        if (auto x = take(row.get_text(0), d.date); !x) return x;
        if (auto x = take(row.get_int64(1), d.first); !x) return x;
        if (auto x = take(row.get_int64(2), d.last); !x) return x;
        std::int64_t entries = 0;
        if (auto x = take(row.get_int64(3), entries); !x) return x;
        d.broken = entries != d.last - d.first + 1;
        days.push_back(std::move(d));
        return {};
      },
      start, end);
  if (!r) return r;
  std::int64_t taken = 0;
  const auto counted = [&](db::Statement& s) -> Status {
    ++taken;
    return line(s);
  };
  std::optional<std::string> within_runs_sql;
  for (const auto& d : days) {
    if (taken >= most) break;
    if (!d.broken) {
      if (auto x = db::query_each(c, kAccountDayLinesSql, counted, account_id, d.first, d.last, d.date, most - taken);
          !x)
        return x;
      continue;
    }
    EntryRuns runs;
    if (auto x = take(entry_runs(c, d.date, d.date), runs); !x) return x;
    if (runs.empty()) continue;
    if (!within_runs_sql) within_runs_sql = general_ledger_lines_sql(true) + " LIMIT ?5";
    if (auto x = db::query_each(c, *within_runs_sql, counted, d.date, d.date, account_id, runs_list(runs), most - taken);
        !x)
      return x;
  }
  return {};
}

// The period's lines in the report's order, each handed over with its account's id; a failure of
// `take_line` ends the read with it. The account, with the runs of the period's entry ids
// (runs_list), is bound when one account is read.
template <class Take>
Status read_ledger_lines(db::Connection& c, std::string_view start, std::string_view end,
                         std::optional<std::int64_t> account_id, const std::optional<std::string>& runs,
                         Take&& take_line, std::optional<std::int64_t> most = std::nullopt) {
  const auto line = [&](db::Statement& s) -> Status {
    std::int64_t id = 0;
    GeneralLedgerEntry e;
    if (auto x = take(s.get_int64(0), id); !x) return x;
    if (auto x = take(s.get_text(1), static_cast<std::string&>(e.entry_date)); !x) return x;
    if (auto x = take(s.get_text(2), e.entry_number); !x) return x;
    if (auto x = take(s.get_text(3), e.description); !x) return x;
    if (auto x = take(s.get_real(4), e.debit); !x) return x;
    if (auto x = take(s.get_real(5), e.credit); !x) return x;
    if (auto x = take(s.get_opt_text(6), e.source_type); !x) return x;
    if (auto x = take(s.get_opt_int64(7), e.source_id); !x) return x;
    if (auto x = take(s.get_opt_text(8), e.class_name); !x) return x;
    return take_line(id, std::move(e));
  };
  const std::string sql = general_ledger_lines_sql(account_id.has_value());
  // One account's first lines only. With the kept days they are read a day at a time in date
  // order, each day's within its own entry ids, until there are enough: the first window of a
  // long period reads a few days, where ordering the account's lines of the whole period first
  // would read every one of them. The period's runs are not wanted then.
  if (account_id && most && db::entry_days_ready(c)) return first_lines_by_day(c, start, end, *account_id, *most, line);
  // Otherwise one account's lines are read within the runs, which the caller must have read: left
  // unbound they would read as no line at all.
  if (account_id && !runs) return fail(AppError::other("The general ledger's account was read without its entries' ids"));
  // SQLite orders the account's lines of the period, and only those wanted are made into lines
  // here.
  if (account_id && most) return db::query_each(c, sql + " LIMIT ?5", line, start, end, *account_id, *runs, *most);
  if (account_id) return db::query_each(c, sql, line, start, end, *account_id, *runs);
  return db::query_each(c, sql, line, start, end);
}

// The period's first entry id and its last from the kept days: no entry's id read.
constexpr std::string_view kEntrySpanOfDaysSql =
    "SELECT MIN(first_id), MAX(last_id) FROM perf_entry_days WHERE entry_date >= ?1 AND entry_date <= ?2";

// The outline's runs, read by the first caller that wants them and kept in the outline for every
// caller after it (the pointer lives as long as the outline). The caller holds the connection.
Result<const EntryRuns*> runs_of(db::Connection& c, const GeneralLedgerOutline& outline) {
  models::GeneralLedgerEntryRuns& kept = *outline.entry_runs;
  std::lock_guard g(kept.mutex);
  if (!kept.runs) {
    EntryRuns read;
    if (outline.entry_span)
      if (auto r = take(entry_runs(c, outline.start_date, outline.end_date), read); !r) return fail(r.error());
    kept.runs = std::move(read);
  }
  return &*kept.runs;
}

// Every account's lines of a period lie on the same pages of the period's entries and lines, and
// the whole report reads them account by account: with SQLite's default cache of 2 MB a month of
// large books no longer fits, and each account reads the pages again from the file. While the
// report is written its connection may keep up to this much of them, and lets them go after
// (a smaller cache gives its pages back as it shrinks).
constexpr std::int64_t kLedgerCacheKib = 16 * 1024;
class WiderCache {
 public:
  WiderCache(db::Connection& c, std::int64_t kib) : c_(c) {
    auto was = db::query_int64(c, "PRAGMA cache_size");
    if (!was || !*was) return;
    was_ = **was;
    if (was_ < 0 && -was_ >= kib) return;  // in KiB when negative, already as wide
    widened_ = c.exec(fmt::format("PRAGMA cache_size = {}", -kib)).has_value();
  }
  ~WiderCache() {
    if (widened_) (void)c_.exec(fmt::format("PRAGMA cache_size = {}", was_));
  }
  WiderCache(const WiderCache&) = delete;
  WiderCache& operator=(const WiderCache&) = delete;

 private:
  db::Connection& c_;
  std::int64_t was_ = 0;
  bool widened_ = false;
};

// Where each account's running balance starts: balance-sheet accounts over their whole
// history, revenue and expense accounts since the start of the fiscal year; signed so that the
// account's normal side is positive.
struct LedgerOpenings {
  ledger_service::CentsByAccount history, year;
  std::int64_t of(const AccountInfo& a) const {
    std::int64_t net = 0;
    if (a.income_statement()) {
      if (auto y = year.find(a.id); y != year.end()) net = y->second.net();
    } else if (auto h = history.find(a.id); h != history.end()) {
      net = h->second.net();
    }
    return a.normal_balance == "credit" ? -net : net;
  }
};
Result<LedgerOpenings> read_openings(db::Connection& c, std::string_view fy_start, std::string_view start,
                                     std::optional<std::int64_t> account_id) {
  LedgerOpenings out;
  if (auto r = take(ledger_service::balances(c, ledger_service::DateSpan::before(start), account_id), out.history); !r)
    return fail(r.error());
  if (fy_start < start) {
    if (auto r = take(ledger_service::balances(c, {std::string(fy_start), std::string(start), false}, account_id), out.year); !r)
      return fail(r.error());
  }
  return out;
}

// Moves an account's running balance on by one line, in whole cents so that no number of lines
// makes it drift, and gives the line the balance after it.
void run_on(std::int64_t& running, bool debit_normal, GeneralLedgerEntry& e) {
  const std::int64_t net = db::line_cents(e.debit).value_or(0) - db::line_cents(e.credit).value_or(0);
  running += debit_normal ? net : -net;
  e.running_balance = db::amount_of(running);
}

// One account of the report: its lines' running balances go on from the opening; reversals are
// hidden after the balances are run.
GeneralLedgerAccount ledger_account(std::string number, std::string name, bool debit_normal,
                                    std::int64_t opening, std::vector<GeneralLedgerEntry> lines, bool collapse) {
  GeneralLedgerAccount ga;
  ga.account_number = std::move(number);
  ga.account_name = std::move(name);
  std::int64_t running = opening;
  ga.opening_balance = db::amount_of(running);
  for (auto& e : lines) run_on(running, debit_normal, e);
  ga.closing_balance = db::amount_of(running);
  ga.entries = std::move(lines);
  if (collapse) collapse_reversals(ga.entries);
  return ga;
}

// Which of one account's lines of the period a collapse hides, in the report's order: read once
// for their amounts alone, so that the lines themselves need not be held to be hidden.
Result<std::vector<bool>> hidden_lines(db::Connection& c, std::string_view start, std::string_view end,
                                       std::int64_t account_id, const std::optional<std::string>& runs) {
  std::vector<MirrorLine> mirrors;
  auto read = read_ledger_lines(c, start, end, account_id, runs, [&](std::int64_t, const GeneralLedgerEntry& e) -> Status {
    mirrors.push_back(mirror_of(e));
    return {};
  });
  if (!read) return fail(read.error());
  return hidden_by_reversals(mirrors);
}

// The accounts with a line of one of the period's reversals (only their lines can be hidden).
Result<std::unordered_set<std::int64_t>> accounts_with_reversals(db::Connection& c, std::string_view start,
                                                                 std::string_view end, const EntrySpan& ids) {
  std::unordered_set<std::int64_t> out;
  auto r = db::query_each(
      c, kGeneralLedgerReversalCountSql,
      [&](const db::Statement& s) -> Status {
        std::int64_t id = 0;
        if (auto x = take(s.get_int64(0), id); !x) return x;
        out.insert(id);
        return {};
      },
      start, end, ids.first, ids.second);
  if (!r) return fail(r.error());
  return out;
}

// An account's lines in the period, the reversals among them, and its debits less credits.
struct PeriodLines {
  std::int64_t lines = 0;
  std::int64_t reversals = 0;
  std::int64_t net = 0;
};
using LinesByAccount = std::unordered_map<std::int64_t, PeriodLines>;

// Adds `sign` times each row of `sql`: an account, its lines, and its debit and credit cents.
template <class... Args>
Status add_period_rows(db::Connection& c, std::string_view sql, int sign, LinesByAccount& out, const Args&... args) {
  return db::query_each(
      c, sql,
      [&](db::Statement& s) -> Status {
        std::int64_t id = 0, n = 0;
        std::optional<std::int64_t> debit, credit;
        if (auto x = take(s.get_int64(0), id); !x) return x;
        if (auto x = take(s.get_int64(1), n); !x) return x;
        if (auto x = take(s.get_opt_int64(2), debit); !x) return x;
        if (auto x = take(s.get_opt_int64(3), credit); !x) return x;
        PeriodLines& p = out[id];
        p.lines += sign * n;
        p.net += sign * (debit.value_or(0) - credit.value_or(0));
        return {};
      },
      args...);
}

// Each account's lines and debits less credits of the period from the kept totals of its whole
// months and of the days of its part months: as many rows as accounts with lines on those months
// and days, however many lines they hold. None while the totals are being built, and for a
// period the months cannot answer.
Result<std::optional<LinesByAccount>> kept_period_lines(db::Connection& c, std::string_view start,
                                                        std::string_view end) {
  if (!db::month_totals_ready(c)) return std::nullopt;
  const auto span = db::split_by_months(start, end);
  if (!span) return std::nullopt;
  LinesByAccount out;
  if (span->whole_months) {
    const std::string first = span->first_month.value_or("");
    const std::string last = span->last_month.value_or("9999-99");
    if (auto r = add_period_rows(c,
                                 "SELECT account_id, SUM(lines), SUM(debit_cents), SUM(credit_cents) "
                                 "FROM perf_dimension_months WHERE month >= ?1 AND month <= ?2 GROUP BY account_id",
                                 1, out, first, last);
        !r)
      return fail(r.error());
  }
  for (const auto& d : span->days) {
    const std::string sql = fmt::format(
        "SELECT account_id, SUM(lines), SUM(debit_cents), SUM(credit_cents) FROM perf_account_day_lines "
        "WHERE day {} ?1 AND day {} ?2 GROUP BY account_id",
        d.from_op(), d.to_op());
    if (auto r = add_period_rows(c, sql, d.sign, out, d.from, d.to); !r) return fail(r.error());
  }
  return out;
}

// The same from the lines: each account's lines between the period's first and last entries,
// from its (account, entry) index alone, less those of the entries between them dated outside
// the period (entered out of date order); its debits less credits from the balances.
Result<LinesByAccount> counted_period_lines(db::Connection& c, std::string_view start, std::string_view end,
                                            const EntrySpan& ids, std::optional<std::int64_t> account_id) {
  LinesByAccount out;
  const auto count = [&](std::string_view sql, int sign, auto... more) {
    return db::query_each(
        c, sql,
        [&](db::Statement& s) -> Status {
          std::int64_t id = 0, n = 0;
          if (auto x = take(s.get_int64(0), id); !x) return x;
          if (auto x = take(s.get_int64(1), n); !x) return x;
          out[id].lines += sign * n;
          return {};
        },
        start, end, ids.first, ids.second, more...);
  };
  if (auto r = count(kGeneralLedgerSpanCountSql, 1, account_id); !r) return fail(r.error());
  if (auto r = count(kGeneralLedgerOutsideCountSql, -1); !r) return fail(r.error());
  ledger_service::CentsByAccount period;
  if (auto r = take(ledger_service::balances(c, ledger_service::DateSpan::between(start, end), account_id), period); !r)
    return fail(r.error());
  for (const auto& [id, cents] : period) out[id].net = cents.net();
  return out;
}

}  // namespace

std::string general_ledger_lines_sql(bool one_account) {
  return general_ledger_sql(
      "SELECT jel.account_id, je.entry_date, je.entry_number, COALESCE(je.description, ''), "
      "jel.debit_amount, jel.credit_amount, je.source_type, je.source_id, cl.name",
      one_account, "ORDER BY je.entry_date, je.id, jel.line_order, jel.id");
}

Result<GeneralLedgerReport> build_general_ledger(db::Database& db, std::string_view start,
                                                 std::string_view end,
                                                 std::optional<std::int64_t> account_id,
                                                 bool collapse) {
  GeneralLedgerReport out;
  out.start_date = std::string(start);
  out.end_date = std::string(end);
  const std::string fy_start = fiscal_year_start_date(db, start);
  auto c = db.lock();
  std::vector<AccountInfo> accounts;
  if (auto r = take(load_accounts(c), accounts); !r) return fail(r.error());

  std::unordered_map<std::int64_t, std::vector<GeneralLedgerEntry>> lines;
  std::optional<std::string> runs;
  if (account_id) {
    EntryRuns ids;
    if (auto r = take(entry_runs(c, start, end), ids); !r) return fail(r.error());
    if (ids.empty()) return out;
    runs = runs_list(ids);
  }
  if (auto r = read_ledger_lines(c, start, end, account_id, runs,
                                 [&](std::int64_t id, GeneralLedgerEntry e) -> Status {
                                   lines[id].push_back(std::move(e));
                                   return {};
                                 });
      !r)
    return fail(r.error());
  if (lines.empty()) return out;

  // Opening balances are read for the account shown, or for every account when all are.
  LedgerOpenings openings;
  if (auto r = take(read_openings(c, fy_start, start, account_id), openings); !r) return fail(r.error());
  for (const auto& a : accounts) {
    auto it = lines.find(a.id);
    if (it == lines.end()) continue;
    out.accounts.push_back(
        ledger_account(a.number, a.name, a.normal_balance == "debit", openings.of(a), std::move(it->second), collapse));
  }
  return out;
}

namespace {

Result<JsonText> write_general_ledger(db::Database& db, std::string_view start, std::string_view end,
                                      std::optional<std::int64_t> account_id, bool collapse) {
  // The fields in the record's order; an account's closing balance follows the lines it sums.
  JsonText out;
  JsonWriter w(out.text);
  w.begin_object();
  w.field("start_date", std::string(start));
  w.field("end_date", std::string(end));
  w.key("accounts");
  w.begin_array();
  const std::string fy_start = fiscal_year_start_date(db, start);
  auto c = db.lock();
  EntryRuns ids;
  if (auto r = take(entry_runs(c, start, end), ids); !r) return fail(r.error());
  if (!ids.empty()) {
    const std::optional<std::string> runs = runs_list(ids);
    std::vector<AccountInfo> accounts;
    if (auto r = take(load_accounts(c), accounts); !r) return fail(r.error());
    LedgerOpenings openings;
    if (auto r = take(read_openings(c, fy_start, start, account_id), openings); !r) return fail(r.error());
    std::unordered_set<std::int64_t> reversed;
    if (collapse)
      if (auto r = take(accounts_with_reversals(c, start, end, span_of(ids)), reversed); !r) return fail(r.error());
    // One account at a time through its own index, each line written as it is read: nothing
    // held grows with the period but the hidden-line marks of an account with reversals (and the
    // cache, up to its bound).
    std::optional<WiderCache> cache;
    if (!account_id) cache.emplace(c, kLedgerCacheKib);
    for (const auto& a : accounts) {
      if (account_id && a.id != *account_id) continue;
      std::vector<bool> hidden;
      if (reversed.contains(a.id))
        if (auto r = take(hidden_lines(c, start, end, a.id, runs), hidden); !r) return fail(r.error());
      const bool debit_normal = a.normal_balance == "debit";
      std::int64_t running = openings.of(a);
      std::size_t line = 0;
      auto read = read_ledger_lines(c, start, end, a.id, runs, [&](std::int64_t, GeneralLedgerEntry e) -> Status {
        if (line == 0) {
          w.begin_object();
          w.field("account_number", a.number);
          w.field("account_name", a.name);
          w.field("opening_balance", db::amount_of(running));
          w.key("entries");
          w.begin_array();
        }
        run_on(running, debit_normal, e);
        if (line >= hidden.size() || !hidden[line]) w.write(e);
        ++line;
        if (!ReplyOutlet::pass_on(out.text))
          return fail(AppError::other("The general ledger was not sent: its reader went away."));
        return {};
      });
      if (!read) return fail(read.error());
      if (line == 0) continue;  // an account without a line of the period is not shown
      w.end_array();
      w.field("closing_balance", db::amount_of(running));
      w.end_object();
    }
  }
  w.end_array();
  w.end_object();
  return out;
}

}  // namespace

Result<JsonText> general_ledger_text(db::Database& db, std::string_view start, std::string_view end,
                                     std::optional<std::int64_t> account_id, bool collapse) {
  // Its lines leave as fast as they are taken, which may be slowly: read beside the company's work.
  return db::read_beside(db, [&](db::Database& from) {
    return write_general_ledger(from, start, end, account_id, collapse);
  });
}

Result<GeneralLedgerOutline> general_ledger_outline(db::Database& db, std::string_view start,
                                                    std::string_view end,
                                                    std::optional<std::int64_t> account_id,
                                                    bool collapse) {
  GeneralLedgerOutline out;
  out.start_date = std::string(start);
  out.end_date = std::string(end);
  const std::string fy_start = fiscal_year_start_date(db, start);
  auto c = db.lock();
  // The span from the kept days where they stand; else the runs are read from the entries' ids
  // now, and the span taken from them.
  if (db::entry_days_ready(c)) {
    auto r = db::query_each(
        c, kEntrySpanOfDaysSql,
        [&](const db::Statement& row) -> Status {
          std::optional<std::int64_t> first, last;
          if (auto x = take(row.get_opt_int64(0), first); !x) return x;
          if (auto x = take(row.get_opt_int64(1), last); !x) return x;
          if (first && last) out.entry_span.emplace(*first, *last);
          return {};
        },
        start, end);
    if (!r) return fail(r.error());
  } else {
    EntryRuns read;
    if (auto r = take(entry_runs(c, start, end), read); !r) return fail(r.error());
    if (!read.empty()) out.entry_span = span_of(read);
    out.entry_runs->runs = std::move(read);
  }
  if (!out.entry_span) return out;
  const EntrySpan ids = *out.entry_span;
  std::vector<AccountInfo> accounts;
  if (auto r = take(load_accounts(c), accounts); !r) return fail(r.error());

  // Each account's lines and debits less credits of the period, from the kept totals when they
  // answer it (flat with the size of the books), else from the lines.
  std::optional<LinesByAccount> kept;
  if (auto r = take(kept_period_lines(c, start, end), kept); !r) return fail(r.error());
  if (!kept)
    if (auto r = take(counted_period_lines(c, start, end, ids, account_id), kept.emplace()); !r)
      return fail(r.error());
  LinesByAccount& counted = *kept;
  if (collapse) {
    auto r = db::query_each(
        c, kGeneralLedgerReversalCountSql,
        [&](db::Statement& s) -> Status {
          std::int64_t id = 0, n = 0;
          if (auto x = take(s.get_int64(0), id); !x) return x;
          if (auto x = take(s.get_int64(1), n); !x) return x;
          counted[id].reversals += n;
          return {};
        },
        start, end, ids.first, ids.second);
    if (!r) return fail(r.error());
  }

  LedgerOpenings openings;
  if (auto r = take(read_openings(c, fy_start, start, account_id), openings); !r) return fail(r.error());
  for (const auto& a : accounts) {
    auto it = counted.find(a.id);
    if (it == counted.end() || it->second.lines <= 0 || (account_id && a.id != *account_id)) continue;
    const std::int64_t net = it->second.net;
    GeneralLedgerOutlineAccount o;
    o.id = a.id;
    o.account_number = a.number;
    o.account_name = a.name;
    o.debit_normal = a.normal_balance == "debit";
    o.opening_cents = openings.of(a);
    o.closing_cents = o.opening_cents + (o.debit_normal ? net : -net);
    o.lines = it->second.lines;
    o.shown_lines = it->second.lines;
    out.accounts.push_back(std::move(o));
    // Which of an account's lines the hidden reversals take along is known from its lines alone.
    if (collapse && it->second.reversals > 0) {
      const EntryRuns* runs = nullptr;
      if (auto r = take(runs_of(c, out), runs); !r) return fail(r.error());
      std::vector<bool> hidden;
      if (auto r = take(hidden_lines(c, start, end, a.id, runs_list(*runs)), hidden); !r) return fail(r.error());
      out.accounts.back().shown_lines = std::ranges::count(hidden, false);
    }
  }
  return out;
}

Result<std::vector<std::pair<std::int64_t, std::int64_t>>> general_ledger_entry_runs(db::Database& db,
                                                                                     const GeneralLedgerOutline& outline) {
  auto c = db.lock();
  const EntryRuns* runs = nullptr;
  if (auto r = take(runs_of(c, outline), runs); !r) return fail(r.error());
  return *runs;
}

Result<GeneralLedgerAccount> general_ledger_account(db::Database& db, const GeneralLedgerOutline& outline,
                                                    const GeneralLedgerOutlineAccount& account, bool collapse,
                                                    std::optional<std::int64_t> first_lines) {
  // Which lines a collapse hides is known only from every line before them; an account that
  // hides none can be read in part.
  if (first_lines && account.shown_lines != account.lines) first_lines.reset();
  auto c = db.lock();
  std::vector<GeneralLedgerEntry> lines;
  lines.reserve(static_cast<std::size_t>(std::max<std::int64_t>(first_lines.value_or(account.shown_lines), 0)));
  if (!outline.entry_span) return ledger_account(account.account_number, account.account_name,
                                                 account.debit_normal, account.opening_cents, {}, collapse);
  // The runs only when the lines are not read a kept day at a time (read_ledger_lines).
  std::optional<std::string> runs;
  if (!first_lines || !db::entry_days_ready(c)) {
    const EntryRuns* read = nullptr;
    if (auto r = take(runs_of(c, outline), read); !r) return fail(r.error());
    runs = runs_list(*read);
  }
  if (auto r = read_ledger_lines(
          c, outline.start_date, outline.end_date, account.id, runs,
          [&](std::int64_t, GeneralLedgerEntry e) -> Status {
            lines.push_back(std::move(e));
            return {};
          },
          first_lines);
      !r)
    return fail(r.error());
  auto read = ledger_account(account.account_number, account.account_name, account.debit_normal,
                             account.opening_cents, std::move(lines), collapse);
  if (first_lines) read.closing_balance = db::amount_of(account.closing_cents);
  return read;
}

// One account's lines by day in date order with their debit and credit cents, from its kept day
// totals (the day first in their key: every account's days of the period are walked, no line).
constexpr std::string_view kAccountDaysSql =
    "SELECT day, lines, debit_cents, credit_cents FROM perf_account_day_lines "
    "WHERE day >= ?2 AND day <= ?3 AND account_id = ?1 ORDER BY day";

Result<std::optional<GeneralLedgerAccount>> general_ledger_account_stretch(db::Database& db,
                                                                          const GeneralLedgerOutline& outline,
                                                                          const GeneralLedgerOutlineAccount& account,
                                                                          std::int64_t from, std::int64_t count) {
  if (from < 0 || count <= 0 || !outline.entry_span || account.shown_lines != account.lines) return std::nullopt;
  auto c = db.lock();
  if (!db::entry_days_ready(c) || !db::month_totals_ready(c)) return std::nullopt;
  // The day holding line `from`, the account's lines before that day and their debits less
  // credits, and the day holding the stretch's last line, the last day read.
  std::optional<std::string> day, last_day;
  std::int64_t before = 0, net = 0, through = 0;
  auto walked = db::query_each(
      c, kAccountDaysSql,
      [&](const db::Statement& row) -> Result<db::Walk> {
        std::string d;
        std::int64_t n = 0, debit = 0, credit = 0;
        if (auto x = take(row.get_text(0), d); !x) return fail(x.error());
        if (auto x = take(row.get_int64(1), n); !x) return fail(x.error());
        through += n;
        if (!day) {
          if (auto x = take(row.get_int64(2), debit); !x) return fail(x.error());
          if (auto x = take(row.get_int64(3), credit); !x) return fail(x.error());
          if (from < before + n) day = d;
          else {
            before += n;
            net += debit - credit;
          }
        }
        if (!day || from + count > through) return db::Walk::on;
        last_day = std::move(d);
        return db::Walk::stop;
      },
      account.id, outline.start_date, outline.end_date);
  if (!walked) return fail(walked.error());
  if (!day || !last_day) return std::nullopt;
  GeneralLedgerAccount out;
  out.account_number = account.account_number;
  out.account_name = account.account_name;
  out.opening_balance = db::amount_of(account.opening_cents);
  out.closing_balance = db::amount_of(account.closing_cents);
  out.entries.reserve(static_cast<std::size_t>(count));
  // The lines of those days alone, in one ordered read within the runs of their own ids (a day
  // broken by others' has its ids read); the first day's lines before `from` are read too, for
  // the balances they run on, and the last day's after the stretch are dropped.
  EntryRuns runs;
  if (auto r = take(entry_runs(c, *day, *last_day), runs); !r) return fail(r.error());
  if (runs.empty()) return std::nullopt;
  std::int64_t running = account.opening_cents + (account.debit_normal ? net : -net);
  std::int64_t line = before;
  auto read = read_ledger_lines(
      c, *day, *last_day, account.id, runs_list(runs),
      [&](std::int64_t, GeneralLedgerEntry e) -> Status {
        run_on(running, account.debit_normal, e);
        if (line >= from && line < from + count) out.entries.push_back(std::move(e));
        ++line;
        return {};
      });
  if (!read) return fail(read.error());
  return out;
}

Result<CashFlowReport> build_cash_flow_statement(db::Database& db, std::string_view start,
                                                 std::string_view end) {
  CashFlowReport out;
  out.start_date = std::string(start);
  out.end_date = std::string(end);
  auto c = db.lock();
  std::vector<AccountInfo> accounts;
  SumsByAccount period;
  std::unordered_map<std::int64_t, double> before;
  if (auto r = take(load_accounts(c), accounts); !r) return fail(r.error());
  if (auto r = take(sums_between(c, start, end), period); !r) return fail(r.error());
  if (auto r = take(nets_through(c, start, false), before); !r) return fail(r.error());
  // Accumulated depreciation: holding its role or numbered 1510, named so, or held by a fixed asset.
  std::unordered_map<std::int64_t, bool> accumulated;
  {
    auto r = db::query_each(
        c,
        "SELECT a.id FROM accounts a WHERE a.account_type_id = 4 AND (a.system_role = 'accumulated_depreciation' "
        "OR a.account_number = '1510' "
        "OR lower(a.name) LIKE '%accumulated depreciation%' "
        "OR lower(a.name) LIKE '%accumulated amortization%' "
        "OR a.id IN (SELECT accumulated_account_id FROM fixed_assets))",
        [&](db::Statement& s) -> Status {
          std::int64_t id = 0;
          if (auto x = take(s.get_int64(0), id); !x) return x;
          accumulated[id] = true;
          return {};
        });
    if (!r) return fail(r.error());
  }

  double revenue = 0, expense = 0, depreciation = 0, disposal = 0, beginning = 0;
  std::map<std::int64_t, double> by_type;  // debit minus credit per account type
  for (const auto& a : accounts) {
    if (a.type_id == 1) {
      if (auto b = before.find(a.id); b != before.end()) beginning += b->second;
    }
    const auto it = period.find(a.id);
    if (it == period.end()) continue;
    const Sums& s = it->second;
    if (a.category == "revenue") revenue += s.credits - s.debits;
    else if (a.category == "expense") expense += s.debits - s.credits;
    if (accumulated.count(a.id)) depreciation += s.credits;
    if (a.role && *a.role == "asset_disposal_gain_loss") disposal += s.credits - s.debits;
    by_type[a.type_id] += s.net();
  }
  auto change = [&](std::initializer_list<std::int64_t> types) {
    double t = 0;
    for (auto id : types) t += by_type[id];
    return t;
  };
  auto add = [](std::vector<CashFlowLine>& section, double& total, const char* label, double amount,
                bool always = false) {
    if (!always && std::abs(amount) <= kCent) return;
    section.push_back({label, amount});
    total += amount;
  };
  auto& op = out.operating_activities;
  add(op, out.total_operating, "Net Income", revenue - expense, true);
  add(op, out.total_operating, "Depreciation", depreciation);
  add(op, out.total_operating, "Gain/Loss on Disposal of Fixed Assets", -disposal);
  add(op, out.total_operating, "Change in Accounts Receivable", -change({2}));
  add(op, out.total_operating, "Change in Inventory", -change({3}));
  add(op, out.total_operating, "Change in Other Current Assets", -change({5}));
  add(op, out.total_operating, "Change in Accounts Payable", -change({6}));
  add(op, out.total_operating, "Change in Credit Card Payable", -change({7}));
  add(op, out.total_operating, "Change in Other Current Liabilities", -change({8}));
  add(out.investing_activities, out.total_investing, "Purchase/Sale of Fixed Assets",
      disposal - change({4}) - depreciation);
  add(out.financing_activities, out.total_financing, "Change in Long-Term Liabilities", -change({9}));
  add(out.financing_activities, out.total_financing, "Owner Contributions / Draws", -change({10, 11}));
  out.net_cash_change = out.total_operating + out.total_investing + out.total_financing;
  out.beginning_cash = beginning;
  out.ending_cash = out.net_cash_change + out.beginning_cash;
  return out;
}

}  // namespace velquorn::report_service
