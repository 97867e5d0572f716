// The ledger on a large generated company: 250,000 journal entries (about 1,000,000 lines) over
// 200 accounts and three years. Posting through the posting core against the same rows written
// with bare prepared statements (the floor), the trial balance, the account list and the
// fiscal-year balances the chart of accounts shows; the general ledger's screen, on these books
// or on larger ones named by VELQUORN_BENCH_LEDGER_BOOKS.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "commands/ledger/ledger_commands.h"
#include "common/clock.h"
#include "common/dates.h"
#include "common/json_writer.h"
#include "db/database.h"
#include "db/month_balances.h"
#include "db/totals_build_steps.h"
#include "models/json_io.h"
#include "models/ledger/account.h"
#include "models/ledger/journal_entry.h"
#include "services/backup/database_health_service.h"
#include "services/ledger/account_service.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/dashboard_service.h"
#include "services/reports/general_ledger_window.h"
#include "services/reports/report_service.h"

using namespace velquorn;

namespace {

const int kEntries = bench::kLedgerEntries;
constexpr int kAccounts = bench::kLedgerAccounts;

using bench::open_company;
using bench::require;

std::vector<std::int64_t> make_chart(db::Database& db) { return bench::generated_chart(db, kAccounts); }
using Generator = bench::LedgerGenerator;
using bench::load_through_core;
using bench::Loaded;

long long load_bare(db::Database& db) { return bench::load_ledger_bare(db, kAccounts, kEntries); }

bench::SharedCompany big_company([] { return load_through_core("big.db").db; });

db::Database& big() { return big_company.get(); }

void report_rates(benchmark::State& state, long long lines) {
  bench::report_count(state, "entries", kEntries);
  bench::report_count(state, "lines", static_cast<double>(lines));
}

// --- loading --------------------------------------------------------------------------------

void BM_Load_PostNewJournalEntry(benchmark::State& state) {
  long long lines = 0;
  for (auto _ : state) {
    auto loaded = load_through_core("big.db");
    lines = loaded.lines;
    big_company.keep(state, std::move(loaded.db));
  }
  report_rates(state, lines);
}
BENCHMARK(BM_Load_PostNewJournalEntry)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_Load_BarePreparedStatements(benchmark::State& state) {
  long long lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto db = open_company("floor.db");
    state.ResumeTiming();
    lines = load_bare(*db);
  }
  report_rates(state, lines);
}
BENCHMARK(BM_Load_BarePreparedStatements)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// One more entry on the large books, each in a transaction of its own (the desktop's case).
void BM_PostNewJournalEntry_OwnTransaction(benchmark::State& state) {
  auto& db = big();
  auto accounts = account_service::list_all_accounts(db);
  require(accounts.has_value(), "accounts");
  std::vector<std::int64_t> ids;
  for (const auto& a : *accounts) ids.push_back(*a.id);
  Generator gen(ids, kEntries);
  int i = kEntries;
  for (auto _ : state) {
    auto e = gen.next(i % kEntries);
    e.entry_number = fmt::format("ONE-{:07}", ++i);
    benchmark::DoNotOptimize(ledger_service::post(db, std::move(e), ledger_service::kNewEntry));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostNewJournalEntry_OwnTransaction)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// --- opening --------------------------------------------------------------------------------

// A copy of the large books to open and close again, so that the shared company stays as it is.
// Posting a million entries takes minutes: VELQUORN_BENCH_OPENING_BOOKS names a file the copy is
// kept in between runs, taken as it is when it is there (made at the same VELQUORN_BENCH_ENTRIES:
// nothing checks that) and written after the books are made when it is not. With
// VELQUORN_BENCH_OPENING_BARE set the books to open are written by bare statements rather than
// posted (the same lines, in a fraction of the time; no audit rows).
const std::filesystem::path& opening_copy() {
  static const std::filesystem::path path = [] {
    auto p = bench::scratch_dir() / "opening.db";
    std::filesystem::remove(p);
    const char* kept = std::getenv("VELQUORN_BENCH_OPENING_BOOKS");
    if (kept && *kept && std::filesystem::exists(kept)) {
      std::filesystem::copy_file(kept, p);
      return p;
    }
    std::unique_ptr<db::Database> bare;
    if (const char* b = std::getenv("VELQUORN_BENCH_OPENING_BARE"); b && *b) {
      bare = open_company("opening_bare.db");
      load_bare(*bare);
      auto c = bare->lock();
      require(db::rebuild_month_balances(c).has_value(), "the bare books' totals");
    }
    auto c = (bare ? *bare : big()).lock();
    require(sqlite3_exec(c.raw(), fmt::format("VACUUM INTO '{}'", p.string()).c_str(), nullptr, nullptr,
                         nullptr) == SQLITE_OK,
            "the copy to open");
    if (kept && *kept) std::filesystem::copy_file(p, kept);
    return p;
  }();
  return path;
}

void bare_exec(const std::filesystem::path& path, const char* sql) {
  sqlite3* conn = nullptr;
  require(sqlite3_open_v2(path.string().c_str(), &conn, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK, "bare open");
  require(sqlite3_exec(conn, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql);
  sqlite3_close(conn);
}

// The first screen of a company just opened: the account list with its balances, and the
// chart's figures for this fiscal year.
void first_screen(db::Database& db) {
  auto list = account_service::list_all_accounts(db);
  auto b = report_service::load_fiscal_year_balances(db, "2024-06-15");
  require(list.has_value() && b.has_value(), "first screen");
  benchmark::DoNotOptimize(list);
  benchmark::DoNotOptimize(b);
}

// What the page asks for as it starts on a company, all at once as the page sends them: the
// file's quick health check on a thread of its own (as the dispatcher answers it), and meanwhile
// the dashboard's figures and charts, with today in the books' last month (so that the dashboard's
// year and twelve months have lines) rather than after them, and the account list. The screen
// is timed to its last figure; the check, left running, is waited for apart ("check_ms", from
// the page's start). `check_on_company`: the check run as it was before it had a reader of its
// own, on the company's connection under its lock, to compare.
bool check_on_company = false;
std::future<double> pending_check;
void page_start(db::Database& db) {
  namespace ch = std::chrono;
  velquorn::clock::set_fixed(ch::sys_days{ch::year{2024} / ch::December / 15} + ch::hours{12});
  const auto t0 = ch::steady_clock::now();
  pending_check = std::async(std::launch::async, [&db, t0] {
    const auto health = check_on_company
                            ? [&] {
                                auto conn = db.lock();
                                return backup::run_health_check(conn.raw(), "PRAGMA quick_check", "quick");
                              }()
                            : backup::quick_database_health(db);
    require(health.ok, "the quick check");
    return ch::duration<double, std::milli>(ch::steady_clock::now() - t0).count();
  });
  // Let the check be sent first, as the page's shell asks it before the dashboard's figures.
  std::this_thread::sleep_for(ch::milliseconds(5));
  auto figures = dashboard_service::build_dashboard_data(db, false);
  auto charts = report_service::build_dashboard_chart_data(db, false);
  auto list = account_service::list_all_accounts(db);
  velquorn::clock::set_fixed(std::nullopt);
  require(figures.has_value() && charts.has_value() && list.has_value(), "the page's start");
  benchmark::DoNotOptimize(figures);
  benchmark::DoNotOptimize(charts);
  benchmark::DoNotOptimize(list);
}

// The trial balance at a date of the books' last year, as a first screen.
void trial_balance_screen(db::Database& db) {
  auto tb = ledger_service::trial_balance(db, "2024-06-15");
  require(tb.has_value(), "the trial balance");
  benchmark::DoNotOptimize(tb);
}

// When the tables by account (what the first screens read) stand, as a reader beside the company
// sees the file: polled every few milliseconds from `t0` until then or until `done`.
std::future<double> accounts_ready_from(const std::filesystem::path& path,
                                        std::chrono::steady_clock::time_point t0, const std::atomic<bool>& done) {
  return std::async(std::launch::async, [path, t0, &done] {
    auto reader = db::Database::open_reader(path.string());
    require(reader.has_value(), "a reader beside the company");
    while (!done.load()) {
      {
        auto c = (*reader)->lock();
        if (db::account_totals_ready(c)) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  });
}

// Opening a company whose month totals must be made again (a file from before them, or one
// another program wrote lines to), up to its first screen: "open_ms" the opening alone,
// "screen_ms" the first screen after it, "usable_ms" the two together, "accounts_ms" until the
// tables by account stand (from the opening's start), "ready_ms" until the totals are whole (the
// opening itself where they are built before it returns).
void opening(benchmark::State& state, const char* stale, void (*screen)(db::Database&) = first_screen) {
  const auto& path = opening_copy();
  std::vector<double> open_ms, screen_ms, usable_ms, accounts_ms, ready_ms, check_ms;
  for (auto _ : state) {
    state.PauseTiming();
    bare_exec(path, stale);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    auto opened = db::Database::open(path);
    require(opened.has_value(), "the company opened");
    const auto t1 = std::chrono::steady_clock::now();
    std::atomic<bool> built{false};
    auto accounts = accounts_ready_from(path, t0, built);
    screen(**opened);
    const auto t2 = std::chrono::steady_clock::now();
    if (pending_check.valid()) check_ms.push_back(pending_check.get());
    require(db::wait_for_month_totals(**opened).has_value(), "the totals built");
    const auto t3 = std::chrono::steady_clock::now();
    built = true;
    accounts_ms.push_back(accounts.get());
    const auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    open_ms.push_back(ms(t0, t1));
    screen_ms.push_back(ms(t1, t2));
    usable_ms.push_back(ms(t0, t2));
    ready_ms.push_back(ms(t0, t3));
    // Each run's own figures beside the medians below, so that a loaded run shows as one.
    const char* shown = screen == first_screen ? "first screen" : screen == page_start ? "page start" : "trial balance";
    std::fprintf(stderr, "opening (%.32s; %s) run %zu: open %.0f ms, screen %.0f ms, usable %.0f ms, accounts %.0f ms, "
                 "ready %.0f ms\n",
                 stale, shown, open_ms.size(), open_ms.back(), screen_ms.back(), usable_ms.back(), accounts_ms.back(),
                 ready_ms.back());
    state.PauseTiming();
    opened->reset();
    state.ResumeTiming();
  }
  state.counters["open_ms"] = bench::median(open_ms);
  state.counters["screen_ms"] = bench::median(screen_ms);
  state.counters["usable_ms"] = bench::median(usable_ms);
  state.counters["accounts_ms"] = bench::median(accounts_ms);
  state.counters["ready_ms"] = bench::median(ready_ms);
  if (!check_ms.empty()) state.counters["check_ms"] = bench::median(check_ms);
}
void BM_Open_TotalsMissing(benchmark::State& state) { opening(state, "DROP TABLE IF EXISTS perf_account_months"); }
BENCHMARK(BM_Open_TotalsMissing)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
// The same with the trial balance for a first screen.
void BM_Open_TotalsMissing_TrialBalance(benchmark::State& state) {
  opening(state, "DROP TABLE IF EXISTS perf_account_months", trial_balance_screen);
}
BENCHMARK(BM_Open_TotalsMissing_TrialBalance)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
// The same with the page's start for a first screen.
// Argument 1: the check on the company's own connection, as before it had a reader.
void BM_Open_TotalsMissing_PageStart(benchmark::State& state) {
  check_on_company = state.range(0) != 0;
  opening(state, "DROP TABLE IF EXISTS perf_account_months", page_start);
}
BENCHMARK(BM_Open_TotalsMissing_PageStart)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
// The same on a file whose totals stand.
void BM_Open_TotalsReady_PageStart(benchmark::State& state) {
  check_on_company = state.range(0) != 0;
  opening(state, "SELECT 1", page_start);
}
BENCHMARK(BM_Open_TotalsReady_PageStart)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
// A line changed by a bare connection: the stamp no longer matches.
void BM_Open_LinesChangedBehindItsBack(benchmark::State& state) {
  opening(state, "UPDATE journal_entry_lines SET debit_amount = debit_amount + 0.01 WHERE id = "
                 "(SELECT MIN(id) FROM journal_entry_lines WHERE debit_amount > 0)");
}
BENCHMARK(BM_Open_LinesChangedBehindItsBack)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
// Totals whose count of writes agrees: the opening reads no line to know they stand.
void BM_Open_TotalsReady(benchmark::State& state) { opening(state, "SELECT 1"); }
BENCHMARK(BM_Open_TotalsReady)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
// A file as the version before the count of writes left it: its stamp is checked against every
// line once, and the file is given the count.
void BM_Open_WithoutTheCountOfWrites(benchmark::State& state) {
  opening(state,
          "DROP TABLE IF EXISTS perf_line_writes; DROP TRIGGER IF EXISTS perf_line_writes_line_insert; "
          "DROP TRIGGER IF EXISTS perf_line_writes_line_delete; DROP TRIGGER IF EXISTS perf_line_writes_line_update; "
          "DROP TRIGGER IF EXISTS perf_line_writes_entry_insert; DROP TRIGGER IF EXISTS perf_line_writes_entry_delete; "
          "DROP TRIGGER IF EXISTS perf_line_writes_entry_update; DROP TRIGGER IF EXISTS perf_line_writes_item_insert; "
          "DROP TRIGGER IF EXISTS perf_line_writes_item_delete; DROP TRIGGER IF EXISTS perf_line_writes_item_update");
}
BENCHMARK(BM_Open_WithoutTheCountOfWrites)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
// The stamp check alone: the lines' and entries' marks summed by a bare connection.
void BM_StampOfTheLines(benchmark::State& state) {
  const auto& path = opening_copy();
  auto db = db::Database::open_reader(path.string());
  require(db.has_value(), "reader");
  auto c = (*db)->lock();
  for (auto _ : state)
    require(sqlite3_exec(c.raw(),
                         "SELECT (SELECT COUNT(*) FROM journal_entry_lines), (SELECT SUM(vq_mark(id, journal_entry_id, "
                         "account_id, debit_amount, credit_amount)) FROM journal_entry_lines), (SELECT COUNT(*) FROM "
                         "journal_entries), (SELECT SUM(vq_mark(id, entry_date)) FROM journal_entries)",
                         nullptr, nullptr, nullptr) == SQLITE_OK,
            "stamp");
}
BENCHMARK(BM_StampOfTheLines)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- reading --------------------------------------------------------------------------------

// The reverse command's "already reversed" test reads journal_entries.reverses_entry_id.
void BM_IsReversed(benchmark::State& state) {
  auto& db = big();
  std::int64_t id = 1;
  for (auto _ : state) {
    auto r = ledger_service::is_reversed(db, id);
    require(r.has_value(), "is_reversed");
    benchmark::DoNotOptimize(r);
    id = id % kEntries + 7919;
  }
}
BENCHMARK(BM_IsReversed)->Unit(benchmark::kMicrosecond);

// The reverse command on the large books: the "already reversed" check, the reversing entry
// posted, its link and its audit row. Each iteration reverses another entry.
void BM_ReverseJournalEntry(benchmark::State& state) {
  auto& db = big();
  std::int64_t id = 3;
  for (auto _ : state) {
    auto r = journal_entry_service::reverse_journal_entry(db, id, "2024-12-31", std::nullopt);
    require(r.has_value(), "reverse_journal_entry");
    id += 997;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReverseJournalEntry)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The journal screen's first page, as the page asks for it: entries with their lines, as JSON.
void BM_JournalEntriesFirstPage(benchmark::State& state) {
  auto& db = big();
  journal_entry_service::JournalEntryFilter filter;
  filter.page = 1;
  filter.per_page = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    auto r = ledger_commands::get_journal_entries(db, filter);
    require(r.has_value(), "get_journal_entries");
    benchmark::DoNotOptimize(r->text.data());
  }
}
BENCHMARK(BM_JournalEntriesFirstPage)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_TrialBalance(benchmark::State& state, const char* as_of, ledger_service::TrialBalanceMethod method) {
  auto& db = big();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto tb = ledger_service::trial_balance(db, as_of, method);
    require(tb.has_value() && tb->is_balanced, "trial balance");
    rows = tb->entries.size();
  }
  state.counters["accounts"] = static_cast<double>(rows);
}
using M = ledger_service::TrialBalanceMethod;
BENCHMARK_CAPTURE(BM_TrialBalance, year_end, "2024-12-31", M::Auto)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TrialBalance, last_quarter, "2024-09-30", M::Auto)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TrialBalance, first_quarter, "2022-03-31", M::Auto)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TrialBalance, middle, "2023-06-30", M::Auto)->Unit(benchmark::kMillisecond);

// For comparison: the trial balance as one plain sum over every line up to the date.
void BM_TrialBalance_PlainSumOfAllLines(benchmark::State& state) {
  auto& db = big();
  for (auto _ : state) {
    auto c = db.lock();
    auto st = c.prepare(
        "SELECT a.account_number, a.name, at.normal_balance, SUM(jel.debit_amount) as total_debits, "
        "SUM(jel.credit_amount) as total_credits FROM accounts a "
        "LEFT JOIN account_types at ON at.id = a.account_type_id "
        "LEFT JOIN journal_entry_lines jel ON jel.account_id = a.id "
        "LEFT JOIN journal_entries je ON je.id = jel.journal_entry_id "
        "WHERE (je.entry_date <= ?1 OR je.entry_date IS NULL) GROUP BY a.id "
        "HAVING total_debits > 0 OR total_credits > 0 ORDER BY a.account_number");
    require(st.has_value(), "prepare");
    st->bind_all("2024-12-31");
    int rows = 0;
    while (*st->step()) ++rows;
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_TrialBalance_PlainSumOfAllLines)->Unit(benchmark::kMillisecond);

void BM_AccountListWithBalances(benchmark::State& state) {
  auto& db = big();
  for (auto _ : state) {
    auto list = account_service::list_all_accounts(db);
    require(list.has_value() && list->size() >= static_cast<std::size_t>(kAccounts), "list");
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_AccountListWithBalances)->Unit(benchmark::kMicrosecond);

void BM_FiscalYearBalances(benchmark::State& state) {
  auto& db = big();
  for (auto _ : state) {
    auto b = report_service::load_fiscal_year_balances(db, "2024-12-31");
    require(b.has_value(), "fiscal-year balances");
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_FiscalYearBalances)->Unit(benchmark::kMillisecond);

// The chart of accounts screen's load: the account list, then this fiscal year's figures.
void BM_ChartOfAccountsScreenLoad(benchmark::State& state) {
  auto& db = big();
  for (auto _ : state) {
    auto list = account_service::list_all_accounts(db);
    auto b = report_service::load_fiscal_year_balances(db, "2024-06-15");
    require(list.has_value() && b.has_value(), "screen load");
    benchmark::DoNotOptimize(list);
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_ChartOfAccountsScreenLoad)->Unit(benchmark::kMillisecond);

// --- the general ledger's screen ------------------------------------------------------------

// The books the ledger's screen is timed on: a copy of the file VELQUORN_BENCH_LEDGER_BOOKS names
// (large books another benchmark kept, such as bench_serve_memory's with the bank register posted
// after the ledger, which breaks every day's entries into two runs of ids far apart), made in the
// scratch folder and opened as the program opens a company; else the generated company above.
const char* screen_books_file() {
  const char* from = std::getenv("VELQUORN_BENCH_LEDGER_BOOKS");
  return from && *from ? from : nullptr;
}
bench::SharedCompany screen_books_copy([] {
  const char* from = screen_books_file();
  const auto path = bench::scratch_dir() / "screen.db";
  std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing);
  auto opened = db::Database::open(path);
  require(opened.has_value(), "cannot open the books' copy");
  require(db::wait_for_month_totals(**opened).has_value(), "the totals of the books' copy");
  return std::move(*opened);
});
db::Database& screen_books() { return screen_books_file() ? screen_books_copy.get() : big(); }

// A text's FNV-1a hash, printed beside a figure so that two builds' rows can be told the same.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;
  for (const unsigned char ch : text) h = (h ^ ch) * 1099511628211ull;
  return h;
}

// The period a ledger screen bench reads: June 2024 (range 0 is 0) or the year 2024 (1).
struct ScreenPeriod {
  bool year;
  const char* start;
  const char* end;
};
ScreenPeriod screen_period(const benchmark::State& state) {
  const bool year = state.range(0) == 1;
  return {year, year ? "2024-01-01" : "2024-06-01", year ? "2024-12-31" : "2024-06-30"};
}
// Puts the outline kept for a request out of the way: a window of another period.
void forget_kept_outline(db::Database& db) {
  require(report_service::general_ledger_window(db, "2022-01-03", "2022-01-03", std::nullopt, false, {0, 1}).has_value(),
          "another period's window");
}

// The all-accounts general ledger's window of 200 rows of a month (range 0: June 2024) or a year
// (2024), as the screen asks it. Range 1 is where: 0 the first window with the outline read for
// it; 1 a window halfway down with the outline read for it; 2 the same window halfway down just
// after the first window (the outline kept, none of the accounts' lines read yet), as a reader
// scrolls; 3 and 4 the same two for the last 200 lines of the account with the most lines.
// Range 2 is 1 for reversals collapsed. The outline kept for the request is put out of the way
// before each run, outside the measured time.
void BM_GeneralLedgerWindow(benchmark::State& state) {
  namespace rs = report_service;
  auto& db = screen_books();
  const auto [year, start, end] = screen_period(state);
  forget_kept_outline(db);
  auto first = rs::general_ledger_window(db, start, end, std::nullopt, false, {0, 200});
  require(first.has_value(), "the first window");
  const std::int64_t where = state.range(1);
  const bool collapse = state.range(2) != 0;
  std::int64_t halfway = where == 0 ? 0 : first->total_rows / 2;
  if (where >= 3) {
    auto outline = rs::general_ledger_outline(db, start, end, std::nullopt, false);
    require(outline.has_value() && !outline->accounts.empty(), "the outline");
    std::int64_t row = 0, most = -1;
    for (const auto& a : outline->accounts) {
      if (a.shown_lines > most) {
        most = a.shown_lines;
        halfway = row + 2 + std::max<std::int64_t>(a.shown_lines - 200, 0);
      }
      row += a.shown_lines + 3;
    }
  }
  std::string rows;
  for (auto _ : state) {
    state.PauseTiming();
    forget_kept_outline(db);
    if (where == 2 || where == 4)
      require(rs::general_ledger_window(db, start, end, std::nullopt, collapse, {0, 200}).has_value(), "the first window");
    state.ResumeTiming();
    auto w = rs::general_ledger_window(db, start, end, std::nullopt, collapse, {halfway, 200});
    require(w.has_value() && !w->rows.empty(), "the window");
    state.PauseTiming();
    rows = json_text_of(*w).text;
    state.ResumeTiming();
  }
  state.counters["total_rows"] = static_cast<double>(first->total_rows);
  state.counters["offset"] = static_cast<double>(halfway);
  state.SetLabel(fmt::format("{}{} {} offset {} rows {:016x}", year ? "year" : "month", collapse ? " collapsed" : "",
                             where == 2 || where == 4 ? "after the first window" : "outline read", halfway, fnv1a(rows)));
}
BENCHMARK(BM_GeneralLedgerWindow)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4}, {0}})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Every row of the month (range 0) or the year (1) from the first on, as a print or an export of
// the screen asks for them: windows of the most rows at a time to the end, the outline read for
// the first; the rows' hash in the label.
void BM_GeneralLedgerEveryRow(benchmark::State& state) {
  namespace rs = report_service;
  auto& db = screen_books();
  const auto [year, start, end] = screen_period(state);
  std::uint64_t hash = 0;
  std::int64_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    forget_kept_outline(db);
    hash = 1469598103934665603ull;
    state.ResumeTiming();
    for (rows = 0;;) {
      auto w = rs::general_ledger_window(db, start, end, std::nullopt, false, {rows, rs::kMostLedgerRows});
      require(w.has_value(), "a window");
      rows += static_cast<std::int64_t>(w->rows.size());
      state.PauseTiming();
      hash = (hash ^ fnv1a(json_text_of(w->rows).text)) * 1099511628211ull;
      state.ResumeTiming();
      if (w->rows.empty() || rows >= w->total_rows) break;
    }
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.SetLabel(fmt::format("{} rows {:016x}", year ? "year" : "month", hash));
}
BENCHMARK(BM_GeneralLedgerEveryRow)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same month's whole report as the command answers it without a window, once: its text's
// hash in the label, so that two builds' answers can be told the same.
void BM_GeneralLedgerWhole_Month(benchmark::State& state) {
  auto& db = screen_books();
  std::uint64_t hash = 0;
  double bytes = 0;
  for (auto _ : state) {
    auto text = report_service::general_ledger_text(db, "2024-06-01", "2024-06-30", std::nullopt, false);
    require(text.has_value(), "the whole month");
    hash = fnv1a(text->text);
    bytes = static_cast<double>(text->text.size());
  }
  state.counters["reply_MiB"] = bytes / (1024.0 * 1024.0);
  state.SetLabel(fmt::format("text {:016x}", hash));
}
BENCHMARK(BM_GeneralLedgerWhole_Month)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
