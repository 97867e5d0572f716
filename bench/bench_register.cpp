// The bank register and reconciliation on the ledger benchmark's books (250,000 entries) with a
// bank account of 20,000 journal lines, the older 10,000 cleared in a finalized reconciliation:
// the worksheet of the next statement, clearing one line (answering the worksheet), finalizing,
// the report, the register listing of every line walked, writing a register entry against the
// floor of the same rows with bare prepared statements, and printing 100 checks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <mutex>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>

#include "bench_support.h"
#include "common/json_writer.h"
#include "commands/banking/bank_register_commands.h"
#include "commands/banking/reconciliation_commands.h"
#include "db/database.h"
#include "db/kept_engine.h"
#include "db/kept_tables.h"
#include "db/month_balances.h"
#include "db/one_row.h"
#include "db/register_marks.h"
#include "db/register_payees.h"
#include "models/banking/bank_register.h"
#include "services/banking/bank_reconciliation_service.h"
#include "services/banking/bank_register_service.h"
#include "services/banking/register_listing.h"
#include "services/banking/register_search_window.h"
#include "services/banking/reconciliation_window.h"
#include "services/banking/register_window.h"
#include "services/documents/print_run_service.h"
#include "services/reports/report_service.h"

using namespace velquorn;

namespace {

using bench::require;

constexpr int kBankLines = 20'000;
constexpr int kClearedEarlier = 10'000;

struct Ids {
  std::int64_t bank_account = 0;
  std::int64_t ledger = 0;
  std::int64_t expense = 0;
  std::int64_t income = 0;
  std::int64_t draft = 0;
  std::int64_t other_bank_account = 0;
  std::int64_t other_draft = 0;
};
Ids ids;

void exec(db::Connection& c, const std::string& sql) {
  auto r = c.exec(sql);
  require(r.has_value(), sql.c_str());
}

std::int64_t scalar(db::Database& db, const std::string& sql) {
  auto c = db.lock();
  auto v = db::query_int64(c, sql);
  require(v && *v, sql.c_str());
  return **v;
}

std::string text(db::Database& db, const std::string& sql) {
  auto c = db.lock();
  auto v = db::query_one(c, sql, [](const db::Statement& st) { return st.get_text(0); });
  require(v && *v, sql.c_str());
  return **v;
}

std::string day_of(int i) {
  // Spread over 2022-2024 in order, as the ledger's own entries are.
  const int day = i * (3 * 360) / kBankLines;
  return fmt::format("{}-{:02}-{:02}", 2022 + day / 360, 1 + (day % 360) / 30, 1 + day % 30 % 28);
}

// A ledger account numbered `number` of the kind of 1010 with a bank account on it, both named
// `name`: its ledger account's id and the bank account's.
std::pair<std::int64_t, std::int64_t> add_bank_account(db::Connection& c, std::string_view number,
                                                       std::string_view name, std::string_view type) {
  exec(c, fmt::format("INSERT INTO accounts (account_number, name, account_type_id) SELECT '{}', '{}', "
                      "account_type_id FROM accounts WHERE account_number = '1010'", number, name));
  const auto ledger = c.last_insert_rowid();
  exec(c, fmt::format("INSERT INTO bank_accounts (name, account_type, ledger_account_id, current_balance) "
                      "VALUES ('{}', '{}', {}, 0)", name, type, ledger));
  return {ledger, c.last_insert_rowid()};
}

std::unique_ptr<db::Database> load() {
  auto db = bench::open_company("register.db");
  bench::load_ledger_bare(*db, bench::kLedgerAccounts, bench::kLedgerEntries);
  {
    auto c = db->lock();
    std::tie(ids.ledger, ids.bank_account) = add_bank_account(c, "1090", "Bench Checking", "checking");
  }
  ids.expense = scalar(*db, "SELECT id FROM accounts WHERE account_number = '6200'");
  ids.income = scalar(*db, "SELECT id FROM accounts WHERE account_number = '4000'");

  auto c = db->lock();
  exec(c, "BEGIN");
  // The connection caches prepared statements, so each row takes a fresh one from the cache.
  const std::string entry_sql =
      "INSERT INTO journal_entries (entry_number, entry_date, description, source_type, source_id, is_posted) "
      "VALUES (?1, ?2, ?3, 'bank_register', ?4, 1)";
  const std::string line_sql =
      "INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, credit_amount, "
      "line_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
  const std::string detail_sql =
      "INSERT INTO bank_register_details (journal_entry_id, bank_account_id, entry_type, payee, check_number) "
      "VALUES (?1, ?2, ?3, ?4, ?5)";
  double balance = 0, cleared_ending = 0, expenses = 0, income = 0;
  std::vector<std::int64_t> bank_lines;
  for (int i = 0; i < kBankLines; ++i) {
    const bool deposit = i % 3 == 0;
    const double amount = 10.0 + (i * 37 % 5000) / 100.0;
    const std::string payee = fmt::format("Payee {}", i % 400);
    const std::string number = fmt::format("{}", 1000 + i);
    const std::string description =
        deposit ? fmt::format("Deposit \u2014 {}", payee) : fmt::format("Check #{} \u2014 {}", number, payee);
    auto entry = c.prepare(entry_sql);
    require(entry.has_value(), "prepare entry");
    entry->bind_all(fmt::format("BR-{:08X}", i), day_of(i), description, ids.bank_account);
    require(entry->run().has_value(), "entry");
    const auto id = c.last_insert_rowid();
    {
      auto line = c.prepare(line_sql);
      require(line.has_value(), "prepare line");
      line->bind_all(id, ids.ledger, description, deposit ? amount : 0.0, deposit ? 0.0 : amount, 1);
      require(line->run().has_value(), "bank line");
    }
    bank_lines.push_back(c.last_insert_rowid());
    auto line = c.prepare(line_sql);
    require(line.has_value(), "prepare line");
    line->bind_all(id, deposit ? ids.income : ids.expense, description, deposit ? 0.0 : amount,
                   deposit ? amount : 0.0, 2);
    require(line->run().has_value(), "category line");
    auto detail = c.prepare(detail_sql);
    require(detail.has_value(), "prepare detail");
    detail->bind_all(id, ids.bank_account, deposit ? "deposit" : "check", payee,
                     deposit ? std::optional<std::string>() : std::optional<std::string>(number));
    require(detail->run().has_value(), "detail");
    balance += deposit ? amount : -amount;
    (deposit ? income : expenses) += amount;
    if (i < kClearedEarlier) cleared_ending = balance;
  }
  exec(c, fmt::format("UPDATE accounts SET current_balance = {} WHERE id = {}", balance, ids.ledger));
  exec(c, fmt::format("UPDATE accounts SET current_balance = current_balance + {} WHERE id = {}", expenses, ids.expense));
  exec(c, fmt::format("UPDATE accounts SET current_balance = current_balance - {} WHERE id = {}", income, ids.income));
  exec(c, fmt::format("INSERT INTO bank_reconciliations (bank_account_id, statement_date, statement_ending_balance, "
                      "beginning_balance, status, finalized_at) VALUES ({}, '{}', {}, 0, 'finalized', datetime('now'))",
                      ids.bank_account, day_of(kClearedEarlier - 1), cleared_ending));
  const auto finalized = c.last_insert_rowid();
  for (int i = 0; i < kClearedEarlier; ++i) {
    auto item = c.prepare("INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) VALUES (?1, ?2)");
    require(item.has_value(), "prepare item");
    item->bind_all(finalized, bank_lines[static_cast<std::size_t>(i)]);
    require(item->run().has_value(), "item");
  }
  exec(c, fmt::format("INSERT INTO bank_reconciliations (bank_account_id, statement_date, statement_ending_balance, "
                      "beginning_balance, status) VALUES ({}, '2024-12-31', {}, {}, 'draft')",
                      ids.bank_account, balance, cleared_ending));
  ids.draft = c.last_insert_rowid();
  // The balances by month, as opening a company fills them after rows written around the core.
  require(db::rebuild_month_balances(c).has_value(), "balances by month");
  exec(c, "COMMIT");
  // A second account, whose register kept in place of the first leaves the first to be read anew.
  ids.other_bank_account = add_bank_account(c, "1091", "Bench Savings", "savings").second;
  return db;
}

bench::SharedCompany company(load);
db::Database& books() { return company.get(); }

void BM_Worksheet(benchmark::State& state) {
  auto& db = books();
  std::size_t lines = 0;
  for (auto _ : state) {
    auto w = bank_reconciliation_service::build_reconciliation_worksheet(db, ids.draft);
    require(w.has_value(), "worksheet");
    lines = w->lines.size();
    benchmark::DoNotOptimize(w);
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Worksheet)->Unit(benchmark::kMillisecond);

// One tick: the line cleared (or un-cleared again) and the whole worksheet answered, or (the
// screen's way) only the line and the foot.
void BM_ClearOneLine(benchmark::State& state) {
  auto& db = books();
  const auto line = scalar(db, fmt::format("SELECT MAX(id) FROM journal_entry_lines WHERE account_id = {}", ids.ledger));
  const bool changes_only = state.range(0) != 0;
  bool cleared = true;
  for (auto _ : state) {
    auto w = reconciliation_commands::set_reconciliation_line_cleared(db, ids.draft, line, cleared, changes_only);
    require(w.has_value(), "clear");
    cleared = !cleared;
  }
}
BENCHMARK(BM_ClearOneLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Finalizing the 10,000-line statement (its worksheet, the check and the write); reopened again
// outside the measured time.
void BM_Finalize(benchmark::State& state) {
  auto& db = books();
  {
    auto c = db.lock();
    exec(c, fmt::format("DELETE FROM bank_reconciliation_items WHERE reconciliation_id = {}", ids.draft));
    exec(c, fmt::format("INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) "
                        "SELECT {}, jel.id FROM journal_entry_lines jel WHERE jel.account_id = {} AND NOT EXISTS "
                        "(SELECT 1 FROM bank_reconciliation_items i WHERE i.journal_entry_line_id = jel.id)",
                        ids.draft, ids.ledger));
  }
  for (auto _ : state) {
    auto r = bank_reconciliation_service::finalize_reconciliation(db, ids.draft);
    require(r.has_value(), "finalize");
    state.PauseTiming();
    require(bank_reconciliation_service::reopen_reconciliation(db, ids.draft).has_value(), "reopen");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Finalize)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Report(benchmark::State& state) {
  auto& db = books();
  for (auto _ : state) {
    auto r = bank_reconciliation_service::build_reconciliation_report(db, ids.draft);
    require(r.has_value(), "report");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond);

// Every line of the register read and shaped, none kept: what making the kept register reads.
std::size_t walk_every_line(db::Database& db, std::int64_t bank_account) {
  std::size_t lines = 0;
  auto walked =
      bank_register_service::each_register_line(db, bank_account, [&](models::RegisterLine&& l, std::int64_t) {
        benchmark::DoNotOptimize(l);
        ++lines;
      });
  require(walked.has_value(), "listing");
  return lines;
}

void BM_RegisterListingAll(benchmark::State& state) {
  auto& db = books();
  std::size_t lines = 0;
  for (auto _ : state) lines = walk_every_line(db, ids.bank_account);
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_RegisterListingAll)->Unit(benchmark::kMillisecond);

// A screen's window of 100 lines cut from the kept register: the first, then sorted by payee,
// then searched, as a user does on the open screen; and (3) the
// first window of a register not kept, as a screen opens on it, and (4) a sorted one, which
// derives and keeps the whole register first.
void BM_RegisterWindow(benchmark::State& state) {
  auto& db = books();
  models::RegisterWindowRequest request;
  if (state.range(0) == 1 || state.range(0) == 4) request.sort = "payee";
  if (state.range(0) == 2) request.search = "payee 7";
  models::RegisterWindowRequest elsewhere;
  elsewhere.sort = "memo";
  const bool anew = state.range(0) >= 3;
  // The opening window alone keeps nothing: a sort or search on the open screen finds the
  // register kept by the first window asked otherwise.
  if (!anew) require(bank_register_service::register_window(db, ids.bank_account, elsewhere).has_value(), "keep");
  if (anew) {
    // The opening window read on its own is the kept register's opening window.
    require(bank_register_service::register_window(db, ids.bank_account, elsewhere).has_value(), "keep");
    auto kept = bank_register_service::register_window(db, ids.bank_account, {});
    require(kept && bank_register_service::register_window(db, ids.other_bank_account, elsewhere).has_value(), "keep");
    auto read = bank_register_service::register_window(db, ids.bank_account, {});
    require(read && json(*read) == json(*kept), "the opening window read alone differs from the kept register's");
  }
  for (auto _ : state) {
    if (anew) {
      state.PauseTiming();
      require(bank_register_service::register_window(db, ids.other_bank_account, elsewhere).has_value(), "keep");
      state.ResumeTiming();
    }
    auto w = bank_register_service::register_window(db, ids.bank_account, request);
    require(w.has_value(), "window");
    benchmark::DoNotOptimize(w);
  }
}
BENCHMARK(BM_RegisterWindow)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

models::BankRegisterEntry bench_check(int i) {
  models::BankRegisterEntry e;
  e.bank_account_id = ids.bank_account;
  e.entry_type = "check";
  e.date = "2025-01-15";
  e.amount = 12.34 + i % 100;
  e.category_account_id = ids.expense;
  e.payee = fmt::format("Bench payee {}", i % 50);
  e.memo = "bench";
  e.to_print = true;
  return e;
}

// create_bank_register_entry's body: checks, posting, party, details and its audit row, one
// durable commit each. With 1: after a filtered window was read on the company's connection (and
// so for every run after it), each write also marking the months it touches for the filters'
// kept figures.
void BM_CreateRegisterEntry(benchmark::State& state) {
  auto& db = books();
  if (state.range(0) == 1) {
    models::RegisterWindowRequest payments;
    payments.show = "payments";
    require(bank_register_service::register_window(db, ids.bank_account, payments).has_value(), "filtered window");
  }
  int i = 0;
  for (auto _ : state) {
    auto id = bank_register_service::create_register_entry(db, bench_check(i++));
    require(id.has_value(), "create");
  }
}
BENCHMARK(BM_CreateRegisterEntry)->Arg(0)->Arg(1)->Iterations(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor: the same rows (entry, two lines, two balance moves, details row) with bare prepared
// statements in one transaction each.
void BM_CreateRegisterEntry_BareFloor(benchmark::State& state) {
  auto& db = books();
  int i = 0;
  for (auto _ : state) {
    auto c = db.lock();
    const auto e = bench_check(i);
    exec(c, "BEGIN");
    auto entry = c.prepare(
        "INSERT INTO journal_entries (entry_number, entry_date, description, source_type, source_id, is_posted) "
        "VALUES (?1, ?2, ?3, 'bank_register', ?4, 1)");
    entry->bind_all(fmt::format("BF-{:08X}", i++), e.date, "Check \u2014 floor (bench)", e.bank_account_id);
    require(entry->run().has_value(), "entry");
    const auto id = c.last_insert_rowid();
    auto line = c.prepare(
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, credit_amount, "
        "line_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    line->bind_all(id, ids.ledger, "floor", 0.0, e.amount, 1);
    require(line->run().has_value(), "line");
    auto line2 = c.prepare(
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, credit_amount, "
        "line_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    line2->bind_all(id, ids.expense, "floor", e.amount, 0.0, 2);
    require(line2->run().has_value(), "line");
    auto move = c.prepare("UPDATE accounts SET current_balance = current_balance + ?1 WHERE id = ?2");
    move->bind_all(-e.amount, ids.ledger);
    require(move->run().has_value(), "move");
    auto move2 = c.prepare("UPDATE accounts SET current_balance = current_balance + ?1 WHERE id = ?2");
    move2->bind_all(e.amount, ids.expense);
    require(move2->run().has_value(), "move");
    auto detail = c.prepare(
        "INSERT INTO bank_register_details (journal_entry_id, bank_account_id, entry_type, payee, memo, to_print) "
        "VALUES (?1, ?2, 'check', ?3, ?4, 0)");
    detail->bind_all(id, e.bank_account_id, e.payee, e.memo);
    require(detail->run().has_value(), "detail");
    exec(c, "COMMIT");
  }
}
BENCHMARK(BM_CreateRegisterEntry_BareFloor)->Iterations(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A register of 200,000 lines on a company of its own (checks and deposits over 2022-2024, 400
// payees), as the page's measurement writes it, and a second bank account whose register kept in
// place of the first leaves the first to be built anew.
constexpr int kLongRegisterLines = 200'000;
Ids long_ids;

std::unique_ptr<db::Database> load_long() {
  auto db = bench::open_company("register-long.db");
  long_ids.expense = scalar(*db, "SELECT id FROM accounts WHERE account_number = '6200'");
  long_ids.income = scalar(*db, "SELECT id FROM accounts WHERE account_number = '4000'");
  auto c = db->lock();
  exec(c, "BEGIN");
  std::tie(long_ids.ledger, long_ids.bank_account) = add_bank_account(c, "1090", "Long Checking", "checking");
  long_ids.other_bank_account = add_bank_account(c, "1091", "Long Savings", "savings").second;
  // A statement after every line, none of them cleared: a worksheet of the whole register.
  exec(c, fmt::format("INSERT INTO bank_reconciliations (bank_account_id, statement_date, statement_ending_balance, "
                      "beginning_balance, status) VALUES ({}, '2024-12-31', 0, 0, 'draft')",
                      long_ids.bank_account));
  long_ids.draft = c.last_insert_rowid();
  // One on the second account, whose worksheet kept in place of the first leaves it to be read anew.
  exec(c, fmt::format("INSERT INTO bank_reconciliations (bank_account_id, statement_date, statement_ending_balance, "
                      "beginning_balance, status) VALUES ({}, '2024-12-31', 0, 0, 'draft')",
                      long_ids.other_bank_account));
  long_ids.other_draft = c.last_insert_rowid();
  bench::write_register_lines(c, {long_ids.bank_account, long_ids.ledger, long_ids.income, long_ids.expense},
                              kLongRegisterLines, "BR-L");
  require(db::rebuild_month_balances(c).has_value(), "balances by month");
  exec(c, "COMMIT");
  return db;
}

bench::SharedCompany long_company(load_long);

// The first sort by payee of the long register after it was opened, nothing of it kept (another
// register kept in its place outside the measured time): the whole register built and kept, the
// payee order made, a window of 100 cut.
void BM_LongRegisterFirstSort(benchmark::State& state) {
  auto& db = long_company.get();
  models::RegisterWindowRequest request;
  request.sort = "payee";
  models::RegisterWindowRequest elsewhere;
  elsewhere.sort = "memo";
  std::int64_t total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    require(bank_register_service::register_window(db, long_ids.other_bank_account, elsewhere).has_value(), "keep");
    state.ResumeTiming();
    auto w = bank_register_service::register_window(db, long_ids.bank_account, request);
    require(w.has_value(), "window");
    total = w->total;
    benchmark::DoNotOptimize(w);
  }
  state.counters["lines"] = static_cast<double>(total);
}
// Wall time: the register is read in stretches on other threads while this one waits.
BENCHMARK(BM_LongRegisterFirstSort)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first screen of the long register with nothing of it kept: its newest 100 lines, with the
// making of the whole register behind it started (1) or not (0). What the start costs the
// screen: connections opened and their snapshots taken while the company's lock is held.
void BM_LongRegisterFirstScreen(benchmark::State& state) {
  auto& db = long_company.get();
  bank_register_service::set_register_making(
      {.warm_from_lines = state.range(0) ? bank_register_service::RegisterMaking{}.warm_from_lines : kLongRegisterLines + 1});
  models::RegisterWindowRequest elsewhere;
  elsewhere.sort = "memo";
  for (auto _ : state) {
    state.PauseTiming();
    // What an earlier screen started is made, and another register is kept in this one's place.
    (void)bank_register_service::register_kept(db, long_ids.bank_account);
    require(bank_register_service::register_window(db, long_ids.other_bank_account, elsewhere).has_value(), "keep");
    state.ResumeTiming();
    auto w = bank_register_service::register_window(db, long_ids.bank_account, {});
    require(w && w->lines.size() == 100, "first screen");
    benchmark::DoNotOptimize(w);
  }
  (void)bank_register_service::register_kept(db, long_ids.bank_account);
  bank_register_service::set_register_making({});
}
BENCHMARK(BM_LongRegisterFirstScreen)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// A window of 100 lines of the long register in date order with nothing of it kept (another
// register kept in its place outside the measured time): the next window a screen scrolls to
// (offset 100), one far down (offset 100,000) and the oldest lines (the order turned round).
void BM_LongRegisterWindowAt(benchmark::State& state) {
  auto& db = long_company.get();
  models::RegisterWindowRequest request;
  request.offset = state.range(0);
  if (state.range(1)) request.direction = "asc";
  models::RegisterWindowRequest elsewhere;
  elsewhere.sort = "memo";
  for (auto _ : state) {
    state.PauseTiming();
    (void)bank_register_service::register_kept(db, long_ids.bank_account);
    require(bank_register_service::register_window(db, long_ids.other_bank_account, elsewhere).has_value(), "keep");
    state.ResumeTiming();
    auto w = bank_register_service::register_window(db, long_ids.bank_account, request);
    require(w && w->lines.size() == 100, "window");
    benchmark::DoNotOptimize(w);
  }
}
BENCHMARK(BM_LongRegisterWindowAt)->Args({100, 0})->Args({100000, 0})->Args({0, 1})->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// A window of 100 lines of the long register in payee order: the next one a screen scrolls to
// (offset 100) and one far down (offset 100,000), going up (0) or down (1), with nothing of the
// register kept (another register kept in its place outside the measured time) or (1) right
// after the first window in that order.
void BM_LongRegisterPayeeWindowAt(benchmark::State& state) {
  auto& db = long_company.get();
  models::RegisterWindowRequest request;
  request.sort = "payee";
  request.offset = state.range(0);
  request.direction = state.range(1) ? "desc" : "asc";
  models::RegisterWindowRequest first = request;
  first.offset = 0;
  models::RegisterWindowRequest elsewhere;
  elsewhere.sort = "memo";
  for (auto _ : state) {
    state.PauseTiming();
    (void)bank_register_service::register_kept(db, long_ids.bank_account);
    if (state.range(2)) {
      require(bank_register_service::register_window(db, long_ids.bank_account, first).has_value(), "first");
    } else {
      require(bank_register_service::register_window(db, long_ids.other_bank_account, elsewhere).has_value(), "keep");
    }
    state.ResumeTiming();
    auto w = bank_register_service::register_window(db, long_ids.bank_account, request);
    require(w && w->lines.size() == 100, "window");
    benchmark::DoNotOptimize(w);
  }
}
// The kept payees made again from every line, as the first opening after an upgrade or after
// another program's writes does, in a transaction rolled back so that the books stay as they are.
void BM_LongRegisterPayeesRebuild(benchmark::State& state) {
  auto& db = long_company.get();
  for (auto _ : state) {
    auto c = db.lock();
    require(c.exec("BEGIN IMMEDIATE").has_value(), "begin");
    require(db::rebuild_register_payees(c).has_value(), "rebuild");
    require(c.exec("ROLLBACK").has_value(), "rollback");
  }
}
BENCHMARK(BM_LongRegisterPayeesRebuild)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// One of the file's triggers that keep the payee rows dropped by another program, so that the
// next opening makes every row again.
void drop_a_payee_trigger(const std::filesystem::path& path) {
  sqlite3* bare = nullptr;
  require(sqlite3_open_v2(path.c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK, "bare");
  sqlite3_busy_timeout(bare, 5000);
  const bool dropped =
      sqlite3_exec(bare, "DROP TRIGGER perf_payee_writes_details_update", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(bare);
  require(dropped, "a trigger dropped");
}

// Opening the long register's file when its payee rows must be made again (one of the file's
// triggers dropped by another program, outside the measured time), until the company is usable:
// the opening and the first window of 100 lines in date order. (0) The rows built in steps beside
// it, "build_ms" the time from the opening's start until they are done; (1) the opening making
// every row itself first.
void BM_LongRegisterOpenRebuildingPayees(benchmark::State& state) {
  const auto path = long_company.get().path();
  if (state.range(0)) db::set_register_payees_build_steps(2'000, std::numeric_limits<std::int64_t>::max());
  models::RegisterWindowRequest first;
  first.sort = "date";
  double build_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    drop_a_payee_trigger(path);
    const auto start = std::chrono::steady_clock::now();
    state.ResumeTiming();
    auto opened = db::Database::open(path);
    require(opened.has_value(), "open");
    auto w = bank_register_service::register_window(**opened, long_ids.bank_account, first);
    require(w && w->lines.size() == 100, "first window");
    state.PauseTiming();
    require(db::wait_for_register_payees(**opened).has_value(), "build");
    build_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
    long_company.keep(state, std::move(*opened));
  }
  db::set_register_payees_build_steps(2'000, 20'000);
  state.counters["build_ms"] = build_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LongRegisterOpenRebuildingPayees)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_LongRegisterPayeeWindowAt)
    ->Args({100, 0, 0})
    ->Args({100, 1, 0})
    ->Args({100, 0, 1})
    ->Args({100, 1, 1})
    ->Args({100000, 0, 0})
    ->Args({100000, 1, 0})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The next window of 100 lines of the long register in payee order (offset 100, going up) after
// another connection committed a write a payee hangs on, outside the measured time: (0) another
// connection of this program posting a check through the register, (1) another program editing
// one register entry's payee through a bare connection of its own, (2) the same, the window
// showing payments only (shown once before the first commit), (3) another program writing a
// table no payee hangs on, so that the kept rows answer alone: what (1) costs beyond the page
// cache that any other connection's commit leaves this one to read again.
void BM_LongRegisterPayeeWindowAfterOtherCommit(benchmark::State& state) {
  auto& db = long_company.get();
  std::unique_ptr<db::Database> other;
  if (state.range(0) == 0) {
    auto opened = db::Database::open(db.path());
    require(opened.has_value(), "another connection");
    other = std::move(*opened);
  }
  models::RegisterWindowRequest request;
  request.sort = "payee";
  request.offset = 100;
  request.direction = "asc";
  if (state.range(0) == 2) request.show = "payments";
  // The filtered screen was shown before the other commit, so its month figures are kept and
  // followed over the months the commit marked, as a screen scrolling on after it finds them.
  if (state.range(0) == 2)
    require(bank_register_service::register_window(db, long_ids.bank_account, request).has_value(), "shown before");
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    (void)bank_register_service::register_kept(db, long_ids.bank_account);
    ++i;
    if (other) {
      models::BankRegisterEntry e;
      e.bank_account_id = long_ids.bank_account;
      e.entry_type = "check";
      e.date = fmt::format("2023-06-{:02}", 1 + i % 28);
      e.amount = 40 + i;
      e.category_account_id = long_ids.expense;
      e.payee = fmt::format("Other connection {}", i);
      require(bank_register_service::create_register_entry(*other, e).has_value(), "post");
    } else {
      sqlite3* bare = nullptr;
      require(sqlite3_open_v2(db.path().c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK, "bare");
      sqlite3_busy_timeout(bare, 5000);
      const auto sql =
          state.range(0) == 3
              ? fmt::format("INSERT OR REPLACE INTO app_settings (id, sidebar_collapsed) VALUES (1, {})", i % 2)
              : fmt::format("UPDATE bank_register_details SET payee = 'Bare {}' WHERE journal_entry_id = (SELECT "
                            "MIN(journal_entry_id) + {} FROM bank_register_details WHERE bank_account_id = {})",
                            i, i * 991, long_ids.bank_account);
      const bool written = sqlite3_exec(bare, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
      sqlite3_close(bare);
      require(written, "bare write");
    }
    state.ResumeTiming();
    auto w = bank_register_service::register_window(db, long_ids.bank_account, request);
    require(w && w->lines.size() == 100, "window");
    benchmark::DoNotOptimize(w);
  }
}
BENCHMARK(BM_LongRegisterPayeeWindowAfterOtherCommit)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Outside the measured time: what an earlier window started is made, another register is kept in
// the long one's place, and, when `move_books`, the books move (a row written on the company's
// connection), so nothing derived from them stands.
void nothing_kept(db::Database& db, bool move_books) {
  (void)bank_register_service::register_kept(db, long_ids.bank_account);
  models::RegisterWindowRequest elsewhere;
  elsewhere.sort = "memo";
  require(bank_register_service::register_window(db, long_ids.other_bank_account, elsewhere).has_value(), "keep");
  if (!move_books) return;
  auto c = db.lock();
  exec(c, "CREATE TEMP TABLE IF NOT EXISTS bench_moved (n INTEGER)");
  exec(c, "INSERT INTO temp.bench_moved VALUES (1)");
}

// A window of 100 lines of the long register in payee order going up, with nothing of the
// register kept (another register kept in its place outside the measured time): (0) between two
// dates (one month), (1) payments only, (2) searched for a payee; at offset 0 or 100.
void BM_LongRegisterPayeeWindowShown(benchmark::State& state) {
  auto& db = long_company.get();
  models::RegisterWindowRequest request;
  request.sort = "payee";
  request.direction = "asc";
  request.offset = state.range(1);
  if (state.range(0) == 0) {
    request.from = "2023-05-01";
    request.to = "2023-05-31";
  }
  if (state.range(0) == 1) request.show = "payments";
  if (state.range(0) == 2) request.search = "payee 12";
  std::int64_t matched = 0;
  for (auto _ : state) {
    state.PauseTiming();
    nothing_kept(db, false);
    state.ResumeTiming();
    auto w = bank_register_service::register_window(db, long_ids.bank_account, request);
    require(w && w->lines.size() == 100, "window");
    matched = w->matched;
    benchmark::DoNotOptimize(w);
  }
  state.counters["matched"] = static_cast<double>(matched);
}
BENCHMARK(BM_LongRegisterPayeeWindowShown)
    ->ArgsProduct({{0, 1, 2}, {0, 100}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The `i`th check posted into the middle of the long register (May 2023) by a benchmark's write.
models::BankRegisterEntry long_register_check(int i) {
  models::BankRegisterEntry e;
  e.bank_account_id = long_ids.bank_account;
  e.entry_type = "check";
  e.date = fmt::format("2023-05-{:02}", 1 + i % 28);
  e.amount = 25 + i;
  e.category_account_id = long_ids.expense;
  e.payee = "After write";
  return e;
}

// The long register's window of 100 lines under a filter: (0) payments,
// (1) deposits, (2) uncleared, (3) written, (4) to_print, (5) checks, (6) every line of one month.
models::RegisterWindowRequest shown_request(std::int64_t show) {
  constexpr const char* kShows[] = {"payments", "deposits", "uncleared", "written", "to_print", "checks", "all"};
  models::RegisterWindowRequest request;
  request.show = kShows[show];
  if (show == 6) {
    request.from = "2023-05-01";
    request.to = "2023-05-31";
  }
  return request;
}

// Times `request`'s window, with `before` run outside the measured time before each.
template <class Before>
void time_shown_window(benchmark::State& state, db::Database& db, const models::RegisterWindowRequest& request,
                       Before before) {
  if (!bank_register_service::register_window(db, long_ids.bank_account, request)) {
    state.SkipWithError("filter refused");
    return;
  }
  std::int64_t matched = 0;
  for (auto _ : state) {
    state.PauseTiming();
    before();
    state.ResumeTiming();
    auto w = bank_register_service::register_window(db, long_ids.bank_account, request);
    require(w.has_value(), "window");
    matched = w->matched;
    benchmark::DoNotOptimize(w);
  }
  state.counters["matched"] = static_cast<double>(matched);
}

// A window of 100 lines of the long register in date order under a filter, with nothing of it
// kept (another register kept in its place outside the measured time): (0) payments, (1)
// deposits, (2) uncleared, (3) the checks and withdrawals written in the register, (4) checks
// waiting to print (none), (5) checks by kind or number, (6) every line of one month; at offset
// 0, 100 or 100,000. Cold (third argument 1): the books' stamp moved since the last window (a
// row written outside the measured time in a temp table of the company's connection, which no
// filter reads; the writes filters read are timed below); else the same books as the window
// before, as a screen scrolls.
void BM_LongRegisterShownWindow(benchmark::State& state) {
  auto& db = long_company.get();
  auto request = shown_request(state.range(0));
  request.offset = state.range(1);
  const bool cold = state.range(2) == 1;
  time_shown_window(state, db, request, [&] { nothing_kept(db, cold); });
}
BENCHMARK(BM_LongRegisterShownWindow)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 100}, {1, 0}})
    ->Args({0, 100000, 0})
    ->Args({3, 100000, 0})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A window of 100 lines of the long register in payee order under a filter (as numbered above),
// going up (0) or down (1), at offset 0 or 100, with nothing of the register kept; the filter's
// month figures kept for the same books, as a screen sorted by payee after filtering finds them.
void BM_LongRegisterPayeeWindowFiltered(benchmark::State& state) {
  auto& db = long_company.get();
  auto request = shown_request(state.range(0));
  request.sort = "payee";
  request.direction = state.range(1) ? "desc" : "asc";
  request.offset = state.range(2);
  time_shown_window(state, db, request, [&] { nothing_kept(db, false); });
}
BENCHMARK(BM_LongRegisterPayeeWindowFiltered)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}, {0, 100}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same in payee order going up, under a filter few lines pass: (0) five checks waiting to
// print, spread over the register (marked outside the measured time, and unmarked after); (1)
// every line of one day.
void BM_LongRegisterPayeeWindowFewShown(benchmark::State& state) {
  auto& db = long_company.get();
  models::RegisterWindowRequest request;
  request.sort = "payee";
  request.direction = "asc";
  const auto mark = [&](int to_print) {
    auto c = db.lock();
    exec(c, fmt::format("UPDATE bank_register_details SET to_print = {} WHERE bank_account_id = {} AND "
                        "entry_type = 'check' AND journal_entry_id % 40000 = 7",
                        to_print, long_ids.bank_account));
  };
  if (state.range(0) == 0) {
    request.show = "to_print";
    mark(1);
  } else {
    request.from = "2023-05-17";
    request.to = "2023-05-17";
  }
  time_shown_window(state, db, request, [&] { nothing_kept(db, false); });
  if (state.range(0) == 0) mark(0);
}
BENCHMARK(BM_LongRegisterPayeeWindowFewShown)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first window of 100 lines under a filter (as numbered above) after one write of a kind the
// filters read, made outside the measured time on the company's connection: (0) a check posted
// through the register in a month of the register's middle, (1) a line cleared in the statement
// under way, (2) a one-line reconciliation finished or reopened by turns, (3) a check's print
// mark turned, (4) an entry of the register deleted with its lines (behind the posting core). The
// figures kept for the books before the write are brought up over the months it touched.
void BM_LongRegisterShownWindowAfterWrite(benchmark::State& state) {
  auto& db = long_company.get();
  const auto kind = state.range(1);
  std::int64_t closing = 0;
  if (kind == 2) {
    auto c = db.lock();
    exec(c, fmt::format("INSERT INTO bank_reconciliations (bank_account_id, statement_date, statement_ending_balance, "
                        "beginning_balance, status) VALUES ({}, '2022-01-31', 0, 0, 'draft')",
                        long_ids.other_bank_account));
    closing = c.last_insert_rowid();
    exec(c, fmt::format("INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) SELECT {}, "
                        "MIN(jel.id) FROM journal_entry_lines jel WHERE jel.account_id = {} AND NOT EXISTS (SELECT 1 "
                        "FROM bank_reconciliation_items i WHERE i.journal_entry_line_id = jel.id)",
                        closing, long_ids.ledger));
  }
  int i = 0;
  const auto write = [&] {
    nothing_kept(db, false);
    ++i;
    if (kind == 0) {
      require(bank_register_service::create_register_entry(db, long_register_check(i)).has_value(), "post");
      return;
    }
    auto c = db.lock();
    if (kind == 1)
      exec(c, fmt::format("INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) SELECT "
                          "{0}, MIN(jel.id) FROM journal_entry_lines jel WHERE jel.account_id = {1} AND NOT EXISTS "
                          "(SELECT 1 FROM bank_reconciliation_items i WHERE i.journal_entry_line_id = jel.id) AND "
                          "jel.id > (SELECT MIN(id) FROM journal_entry_lines WHERE account_id = {1}) + 100000",
                          long_ids.draft, long_ids.ledger));
    if (kind == 2)
      exec(c, fmt::format("UPDATE bank_reconciliations SET status = CASE status WHEN 'draft' THEN 'finalized' ELSE "
                          "'draft' END WHERE id = {}",
                          closing));
    if (kind == 3)
      exec(c, fmt::format("UPDATE bank_register_details SET to_print = 1 - to_print WHERE journal_entry_id = (SELECT "
                          "MIN(journal_entry_id) + {} FROM bank_register_details WHERE bank_account_id = {})",
                          i * 997, long_ids.bank_account));
    if (kind == 4)
      exec(c, fmt::format("DELETE FROM journal_entries WHERE id = (SELECT MAX(d.journal_entry_id) - {} FROM "
                          "bank_register_details d WHERE d.bank_account_id = {})",
                          i * 1009, long_ids.bank_account));
  };
  time_shown_window(state, db, shown_request(state.range(0)), write);
}
BENCHMARK(BM_LongRegisterShownWindowAfterWrite)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What the check writer asks when it opens on a written check deep in the long register: the
// count of written checks, and the few written on or before its day going back and on or after it
// going forward, the books moved since the last time (a check was saved).
void BM_LongRegisterCheckWriter(benchmark::State& state) {
  auto& db = long_company.get();
  const auto day = text(db, fmt::format("SELECT je.entry_date FROM journal_entries je JOIN bank_register_details d "
                                        "ON d.journal_entry_id = je.id WHERE d.bank_account_id = {} AND "
                                        "d.entry_type = 'check' ORDER BY je.entry_date, je.id LIMIT 1 OFFSET 60000",
                                        long_ids.bank_account));
  models::RegisterWindowRequest count;
  count.show = "written";
  count.limit = 1;
  models::RegisterWindowRequest back = count;
  back.limit = 25;
  back.to = day;
  models::RegisterWindowRequest on = back;
  on.to.reset();
  on.from = day;
  on.direction = "asc";
  if (!bank_register_service::register_window(db, long_ids.bank_account, count)) {
    state.SkipWithError("filter refused");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    nothing_kept(db, true);
    state.ResumeTiming();
    for (const auto* r : {&count, &back, &on}) {
      auto w = bank_register_service::register_window(db, long_ids.bank_account, *r);
      require(w.has_value(), "window");
      benchmark::DoNotOptimize(w);
    }
  }
}
BENCHMARK(BM_LongRegisterCheckWriter)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the check writer asked before it asked only around its check: every payment of the long
// register oldest first, 1,000 at a time, the books moved since the last time.
void BM_LongRegisterCheckWriter_EveryPayment(benchmark::State& state) {
  auto& db = long_company.get();
  models::RegisterWindowRequest request;
  request.show = "payments";
  request.direction = "asc";
  request.limit = 1000;
  std::int64_t windows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    nothing_kept(db, true);
    state.ResumeTiming();
    windows = 0;
    for (request.offset = 0;; request.offset += request.limit) {
      auto w = bank_register_service::register_window(db, long_ids.bank_account, request);
      require(w.has_value(), "window");
      ++windows;
      if (static_cast<std::int64_t>(w->lines.size()) < request.limit || request.offset + request.limit >= w->matched) break;
    }
  }
  state.counters["windows"] = static_cast<double>(windows);
}
BENCHMARK(BM_LongRegisterCheckWriter_EveryPayment)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A window of 100 lines of the long register's worksheet (every line of it up to the statement),
// with no worksheet kept: the first, as the reconciliation screen opens on it, one far down
// (offset 100,000) and the newest lines (the order turned round).
void BM_LongWorksheetFirstWindow(benchmark::State& state) {
  auto& db = long_company.get();
  models::WorksheetWindowRequest request;
  request.limit = 100;
  request.offset = state.range(0);
  if (state.range(1)) request.direction = "desc";
  for (auto _ : state) {
    state.PauseTiming();
    // Another worksheet kept in this one's place.
    models::WorksheetWindowRequest sorted;
    sorted.sort = "amount";
    auto other = bank_reconciliation_service::worksheet_window(db, long_ids.other_draft, sorted);
    require(other.has_value(), other ? "" : other.error().message.c_str());
    state.ResumeTiming();
    auto w = bank_reconciliation_service::worksheet_window(db, long_ids.draft, request);
    require(w && w->lines.size() == 100, "worksheet window");
    state.counters["lines"] = static_cast<double>(w->total);
    benchmark::DoNotOptimize(w);
  }
}
BENCHMARK(BM_LongWorksheetFirstWindow)->Args({0, 0})->Args({100000, 0})->Args({0, 1})->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The listing of every line of the long register, which the build above starts with.
void BM_LongRegisterListing(benchmark::State& state) {
  auto& db = long_company.get();
  for (auto _ : state) require(walk_every_line(db, long_ids.bank_account) == kLongRegisterLines, "listing");
}
BENCHMARK(BM_LongRegisterListing)->Iterations(5)->Unit(benchmark::kMillisecond);

// The floor under the listing: the listing's own query stepped to its end with bare SQLite calls,
// every column of every row read as its stored type (texts as pointers, nothing copied or kept).
void BM_LongRegisterListing_BareFloor(benchmark::State& state) {
  auto& db = long_company.get();
  std::int64_t rows = 0;
  for (auto _ : state) {
    auto c = db.lock();
    auto st = c.prepare(bank_register_service::register_listing_sql());
    require(st.has_value(), "prepare");
    st->bind_all(long_ids.ledger);
    sqlite3_stmt* raw = st->raw();
    const int columns = sqlite3_column_count(raw);
    std::size_t bytes = 0;
    rows = 0;
    while (sqlite3_step(raw) == SQLITE_ROW) {
      ++rows;
      for (int k = 0; k < columns; ++k) {
        switch (sqlite3_column_type(raw, k)) {
          case SQLITE_INTEGER: bytes += static_cast<std::size_t>(sqlite3_column_int64(raw, k) & 1); break;
          case SQLITE_FLOAT: bytes += sqlite3_column_double(raw, k) > 0; break;
          case SQLITE_TEXT:
            benchmark::DoNotOptimize(sqlite3_column_text(raw, k));
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(raw, k));
            break;
          default: break;
        }
      }
    }
    require(rows == kLongRegisterLines, "floor rows");
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["lines"] = static_cast<double>(rows);
}
BENCHMARK(BM_LongRegisterListing_BareFloor)->Iterations(5)->Unit(benchmark::kMillisecond);

// The payee list of the long register, as the payee field asks for it: (0) the 400 payees all in
// use throughout, (1) one more whose only entry is the register's oldest, so that nothing short
// of the whole history shows when it was last used. That entry is written and taken away outside
// the measured time.
void with_oldest_payee(db::Database& db, bool present) {
  auto c = db.lock();
  if (present) {
    exec(c, fmt::format("INSERT INTO journal_entries (entry_number, entry_date, description, source_type, "
                        "source_id, is_posted) VALUES ('BR-OLDEST', '2021-12-31', 'Check \u2014 Old Payee', "
                        "'bank_register', {}, 1)", long_ids.bank_account));
    exec(c, fmt::format("INSERT INTO bank_register_details (journal_entry_id, bank_account_id, entry_type, payee) "
                        "VALUES ({}, {}, 'check', 'Old Payee')", c.last_insert_rowid(), long_ids.bank_account));
  } else {
    exec(c, "DELETE FROM bank_register_details WHERE journal_entry_id IN "
            "(SELECT id FROM journal_entries WHERE entry_number = 'BR-OLDEST')");
    exec(c, "DELETE FROM journal_entries WHERE entry_number = 'BR-OLDEST'");
  }
}

// The payee list of the ledger benchmark's books: 20,000 register entries among 250,000 others,
// so that the walk newest first passes mostly entries made elsewhere.
// The payee list asked for once an iteration; how many payees it gave.
std::size_t time_payee_list(benchmark::State& state, db::Database& db) {
  std::size_t payees = 0;
  for (auto _ : state) {
    auto r = bank_register_service::list_register_payee_names(db);
    require(r.has_value(), "payees");
    payees = r->size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["payees"] = static_cast<double>(payees);
  return payees;
}

void BM_RegisterPayeesAmongLedger(benchmark::State& state) { time_payee_list(state, books()); }
BENCHMARK(BM_RegisterPayeesAmongLedger)->Unit(benchmark::kMillisecond);

void BM_LongRegisterPayees(benchmark::State& state) {
  auto& db = long_company.get();
  const bool oldest = state.range(0) == 1;
  if (oldest) with_oldest_payee(db, true);
  const std::size_t payees = time_payee_list(state, db);
  if (oldest) with_oldest_payee(db, false);
  require(payees == (oldest ? 401u : 400u), "payee count");
}
BENCHMARK(BM_LongRegisterPayees)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor under the payee list: its statements stepped with bare SQLite calls in one read over
// the rows it reads: one step down the payee index for each payee, the entries newest first to the end of the
// day on which every payee has been met or 4,096 entries have been read, and each payee not met
// by then asked for its newest entry.
void BM_LongRegisterPayees_BareFloor(benchmark::State& state) {
  auto& db = long_company.get();
  const bool oldest = state.range(0) == 1;
  if (oldest) with_oldest_payee(db, true);
  std::size_t payees = 0;
  for (auto _ : state) {
    auto c = db.lock();
    exec(c, "BEGIN");
    {
      auto first = c.prepare("SELECT payee FROM bank_register_details WHERE payee COLLATE NOCASE >= '' "
                             "ORDER BY payee COLLATE NOCASE LIMIT 1");
      auto next = c.prepare("SELECT payee FROM bank_register_details WHERE payee COLLATE NOCASE > ?1 "
                            "ORDER BY payee COLLATE NOCASE LIMIT 1");
      require(first && next, "prepare");
      std::unordered_set<std::string> unmet;
      sqlite3_stmt* step = first->raw();
      while (sqlite3_step(step) == SQLITE_ROW) {
        std::string payee(reinterpret_cast<const char*>(sqlite3_column_text(step, 0)),
                          static_cast<std::size_t>(sqlite3_column_bytes(step, 0)));
        sqlite3_reset(next->raw());
        sqlite3_bind_text(next->raw(), 1, payee.data(), static_cast<int>(payee.size()), SQLITE_TRANSIENT);
        unmet.insert(std::move(payee));
        step = next->raw();
      }
      auto walk = c.prepare(
          "SELECT je.entry_date, CASE WHEN TRIM(d.payee) <> '' THEN d.payee END FROM journal_entries je "
          "LEFT JOIN bank_register_details d ON d.journal_entry_id = je.id "
          "ORDER BY je.entry_date DESC, je.id DESC");
      require(walk.has_value(), "prepare walk");
      std::string day;
      std::int64_t walked = 0;
      payees = unmet.size();
      while (sqlite3_step(walk->raw()) == SQLITE_ROW) {
        const std::string_view date(reinterpret_cast<const char*>(sqlite3_column_text(walk->raw(), 0)),
                                    static_cast<std::size_t>(sqlite3_column_bytes(walk->raw(), 0)));
        if (date != day) {
          if (unmet.empty() || walked >= 4096) break;
          day = date;
        }
        ++walked;
        if (sqlite3_column_type(walk->raw(), 1) == SQLITE_TEXT)
          unmet.erase(std::string(reinterpret_cast<const char*>(sqlite3_column_text(walk->raw(), 1)),
                                  static_cast<std::size_t>(sqlite3_column_bytes(walk->raw(), 1))));
      }
      for (const auto& payee : unmet) {
        auto newest = c.prepare(
            "SELECT je.entry_date, d.payee FROM bank_register_details d "
            "JOIN journal_entries je ON je.id = d.journal_entry_id WHERE d.payee = ?1 COLLATE NOCASE "
            "ORDER BY je.entry_date DESC, je.id LIMIT 1");
        require(newest.has_value(), "prepare newest");
        sqlite3_bind_text(newest->raw(), 1, payee.data(), static_cast<int>(payee.size()), SQLITE_STATIC);
        require(sqlite3_step(newest->raw()) == SQLITE_ROW, "newest");
      }
    }
    exec(c, "COMMIT");
  }
  if (oldest) with_oldest_payee(db, false);
  require(payees == (oldest ? 401u : 400u), "payee count");
  state.counters["payees"] = static_cast<double>(payees);
}
BENCHMARK(BM_LongRegisterPayees_BareFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor of the grouping it replaced: every register entry grouped by payee, stepped to its end.
void BM_LongRegisterPayees_GroupingFloor(benchmark::State& state) {
  auto& db = long_company.get();
  std::size_t payees = 0;
  for (auto _ : state) {
    auto c = db.lock();
    auto st = c.prepare(
        "SELECT d.payee FROM bank_register_details d JOIN journal_entries je ON je.id = "
        "d.journal_entry_id WHERE d.payee IS NOT NULL AND TRIM(d.payee) <> '' "
        "GROUP BY d.payee COLLATE NOCASE ORDER BY MAX(je.entry_date) DESC LIMIT 1000");
    require(st.has_value(), "prepare");
    payees = 0;
    while (sqlite3_step(st->raw()) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(st->raw(), 0));
      ++payees;
    }
  }
  require(payees == 400u, "payee count");
}
BENCHMARK(BM_LongRegisterPayees_GroupingFloor)->Iterations(3)->Unit(benchmark::kMillisecond);

// 100 checks numbered, stamped and printed to one Letter PDF file.
void BM_Print100Checks(benchmark::State& state) {
  auto& db = books();
  const auto path = (bench::scratch_dir() / "checks.pdf").string();
  int serial = 100'000;
  for (auto _ : state) {
    state.PauseTiming();
    models::PrintRegisterChecks request;
    request.bank_account_id = ids.bank_account;
    for (int k = 0; k < 100; ++k) {
      auto id = bank_register_service::create_register_entry(db, bench_check(serial++));
      require(id.has_value(), "check to print");
      request.journal_entry_ids.push_back(*id);
    }
    state.ResumeTiming();
    auto printed = print_run_service::print_register_checks(db, request, path);
    require(printed.has_value() && printed->size() == 100, "print");
  }
  bench::report_count(state, "checks", 100.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Print100Checks)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();


// The first window of 100 lines under a filter (numbered as above) after one write made outside
// the measured time by another connection than the company's, so none of the company's
// connection's own triggers saw it: (0) a check posted through the register on a second
// connection of the program to the same file (as a second program serving the books posts), (1) a
// line cleared in the statement under way by a bare SQLite connection, (2) a check's print mark
// turned by a bare connection. Set against BM_LongRegisterShownWindowAfterWrite, the same writes
// on the company's connection.
void BM_LongRegisterShownWindowAfterOtherWrite(benchmark::State& state) {
  auto& db = long_company.get();
  static std::unique_ptr<db::Database> second;
  static sqlite3* bare = nullptr;
  if (!second) {
    auto opened = db::Database::open(db.path());
    require(opened.has_value(), "second connection");
    second = std::move(*opened);
    require(sqlite3_open_v2(db.path().string().c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK, "bare");
    sqlite3_busy_timeout(bare, db::kBusyTimeoutMs);
  }
  const auto kind = state.range(1);
  int i = 0;
  const auto write = [&] {
    nothing_kept(db, false);
    ++i;
    if (kind == 0) {
      require(bank_register_service::create_register_entry(*second, long_register_check(i)).has_value(), "post");
      return;
    }
    const std::string sql =
        kind == 1 ? fmt::format("INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) SELECT "
                                "{0}, MIN(jel.id) FROM journal_entry_lines jel WHERE jel.account_id = {1} AND NOT EXISTS "
                                "(SELECT 1 FROM bank_reconciliation_items i WHERE i.journal_entry_line_id = jel.id) AND "
                                "jel.id > (SELECT MIN(id) FROM journal_entry_lines WHERE account_id = {1}) + 120000",
                                long_ids.draft, long_ids.ledger)
                  : fmt::format("UPDATE bank_register_details SET to_print = 1 - to_print WHERE journal_entry_id = "
                                "(SELECT MIN(journal_entry_id) + {} FROM bank_register_details WHERE bank_account_id = {})",
                                500 + i * 991, long_ids.bank_account);
    require(sqlite3_exec(bare, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, "bare write");
  };
  time_shown_window(state, db, shown_request(state.range(0)), write);
}
BENCHMARK(BM_LongRegisterShownWindowAfterOtherWrite)
    ->ArgsProduct({{0, 2, 5, 6}, {0, 1, 2}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What the register's marks cost a posting: create_register_entry's body as in
// BM_CreateRegisterEntry with the file's triggers that mark months let go (first argument 0) or
// in place (1), in the same process, so that runs of the two can be interleaved. Second argument
// 0: one durable commit each; 1: every posting of the run inside one transaction rolled back at
// its end, so that what is timed is the work, not the wait for the disk.
void BM_CreateRegisterEntryMarks(benchmark::State& state) {
  auto& db = books();
  const auto marks = [&](bool kept) {
    auto c = db.lock();
    require((kept ? db::install_kept_table(c, *db::program_kept_tables().find("perf_register_marks"))
                  : db::let_go_of_register_marks(c))
                .has_value(),
            "marks");
  };
  marks(state.range(0) == 1);
  const bool held = state.range(1) == 1;
  if (held) {
    auto c = db.lock();
    exec(c, "BEGIN");
  }
  int i = 0;
  for (auto _ : state) {
    auto id = bank_register_service::create_register_entry(db, bench_check(i++));
    require(id.has_value(), "create");
  }
  if (held) {
    auto c = db.lock();
    exec(c, "ROLLBACK");
  }
  marks(true);
}
BENCHMARK(BM_CreateRegisterEntryMarks)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A reply's text: a window of 100 lines of the long register as the command answers it, the
// register kept (a screen scrolling), at offset 0 or 100,000 (1); and the writing of a window
// already read (2: offset 0), which is all of the reply that is not the window's reading.
void BM_LongRegisterWindowReply(benchmark::State& state) {
  auto& db = long_company.get();
  models::RegisterWindowRequest request;
  request.offset = state.range(0) == 1 ? 100'000 : 0;
  auto held = bank_register_service::register_window(db, long_ids.bank_account, request);
  require(held && held->lines.size() == 100, "window");
  std::size_t bytes = 0;
  for (auto _ : state) {
    if (state.range(0) == 2) {
      auto text = json_text_of(*held);
      bytes = text.text.size();
      benchmark::DoNotOptimize(text);
    } else {
      auto text = bank_register_commands::get_bank_register(db, long_ids.bank_account, std::nullopt, request);
      require(text.has_value(), "reply");
      bytes = text->text.size();
      benchmark::DoNotOptimize(text);
    }
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LongRegisterWindowReply)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A large report's reply written from the report already built: the general ledger of the long
// register's account over 2024 (each line a record inside an account's list).
void BM_LongRegisterGeneralLedgerReplyText(benchmark::State& state) {
  auto& db = long_company.get();
  auto report = report_service::build_general_ledger(db, "2024-01-01", "2024-12-31", long_ids.ledger, false);
  require(report.has_value(), "general ledger");
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = json_text_of(*report);
    bytes = text.text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["lines"] = report->accounts.empty() ? 0.0 : static_cast<double>(report->accounts[0].entries.size());
}
BENCHMARK(BM_LongRegisterGeneralLedgerReplyText)->Unit(benchmark::kMillisecond);

// A searched window of 100 lines of the long register, with nothing of it kept (another register
// kept in its place outside the measured time): searched for (0) "payee 12" (11 payees, about
// 5,500 lines), (1) "payee 399" (one payee, 500 lines), (2) "payee" (every line), (3) "12.34"
// (an amount, about 40 lines); in date (0) or payee (1) order, going down (0) or up (1), at
// offset 0 or 100. Then (fifth argument) (0) as the screen asks it, (1) just after a check posted
// on the company's connection outside the measured time, (2) answered by the register kept, the
// kept rows let go outside the measured time (so the first search on a screen builds it, as every
// search did before the rows held what a search reads), (3) just after another program's commit
// through a bare connection edited one register entry's memo outside the measured time (the noted
// lines read beside the kept rows; made good after the last iteration), (4) between two dates a
// year apart (2023, a third of the lines), (5) between two dates a month apart (May 2023).
void BM_LongRegisterSearchedWindow(benchmark::State& state) {
  auto& db = long_company.get();
  constexpr const char* kSearches[] = {"payee 12", "payee 399", "payee", "12.34"};
  models::RegisterWindowRequest request;
  request.search = kSearches[state.range(0)];
  request.sort = state.range(1) ? "payee" : "date";
  request.direction = state.range(2) ? "asc" : "desc";
  request.offset = state.range(3);
  const std::int64_t how = state.range(4);
  if (how == 4 || how == 5) {
    request.from = how == 4 ? "2023-01-01" : "2023-05-01";
    request.to = how == 4 ? "2023-12-31" : "2023-05-31";
  }
  const auto rows_kept = [&](bool kept) {
    auto c = db.lock();
    if (kept) require(db::keep_register_payees(c).has_value(), "rows kept");
    else exec(c, "DROP TRIGGER temp.vq_payees_bank_update");
  };
  if (how == 2) rows_kept(false);
  sqlite3* other = nullptr;
  if (how == 3) {
    require(sqlite3_open_v2(db.path().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK, "other");
    sqlite3_busy_timeout(other, db::kBusyTimeoutMs);
  }
  std::int64_t matched = 0;
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    nothing_kept(db, false);
    if (how == 1) require(bank_register_service::create_register_entry(db, long_register_check(i++)).has_value(), "post");
    if (how == 3) {
      const auto memo = fmt::format(
          "UPDATE bank_register_details SET memo = 'Noted {}' WHERE journal_entry_id = (SELECT MIN(journal_entry_id) "
          "+ {} FROM bank_register_details WHERE bank_account_id = {})",
          i, 700 + i * 977, long_ids.bank_account);
      ++i;
      require(sqlite3_exec(other, memo.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, "memo edited");
    }
    state.ResumeTiming();
    auto w = bank_register_service::register_window(db, long_ids.bank_account, request);
    require(w.has_value(), "window");
    matched = w->matched;
    benchmark::DoNotOptimize(w);
  }
  if (how == 2) rows_kept(true);
  if (how == 3) {
    sqlite3_close(other);
    rows_kept(true);
  }
  state.counters["matched"] = static_cast<double>(matched);
}
BENCHMARK(BM_LongRegisterSearchedWindow)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0, 1}, {0, 100}, {0}})
    ->Args({0, 0, 0, 0, 1})
    ->Args({0, 1, 0, 0, 1})
    ->Args({0, 0, 0, 0, 2})
    ->Args({0, 1, 0, 0, 2})
    ->Args({3, 0, 0, 0, 2})
    ->Args({0, 0, 0, 0, 3})
    ->Args({0, 1, 1, 0, 3})
    ->Args({2, 0, 0, 0, 3})
    ->ArgsProduct({{0, 2}, {0, 1}, {0}, {0}, {4, 5}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();


// The build in steps of the long register's payee rows, held between two steps: the build's
// thread waits after each step until it is let take another, so a benchmark reads the company
// with the build stopped where it wants it. Past a long wait the build goes on by itself, so that
// a run cut short never leaves it waiting while the company closes.
class HeldBuild {
 public:
  HeldBuild() {
    // Shared with the build's thread, which may still be leaving the hold when this is gone.
    db::set_register_payees_build_hold([held = held_] {
      std::unique_lock g(held->mutex);
      ++held->steps;
      held->changed.notify_all();
      held->changed.wait_for(g, std::chrono::minutes(2), [&] { return held->permits > 0 || held->released; });
      if (held->permits > 0) --held->permits;
      return true;
    });
  }
  // Let go, and waited for: no build's thread is left running while the program's statics go.
  ~HeldBuild() {
    release();
    if (db_) (void)db::wait_for_register_payees(*db_);
  }
  // The company whose build is held.
  void of(db::Database& db) { db_ = &db; }
  HeldBuild(const HeldBuild&) = delete;
  HeldBuild& operator=(const HeldBuild&) = delete;

  // Lets the build take one more step, and waits until it has.
  void one_more_step() {
    std::unique_lock g(held_->mutex);
    const int after = held_->steps + 1;
    ++held_->permits;
    held_->changed.notify_all();
    held_->changed.wait(g, [&] { return held_->steps >= after || held_->released; });
  }
  // Waits until the build has taken its first step.
  void first_step() {
    std::unique_lock g(held_->mutex);
    held_->changed.wait(g, [&] { return held_->steps > 0; });
  }
  void release() {
    db::set_register_payees_build_hold({});
    std::lock_guard g(held_->mutex);
    held_->released = true;
    held_->changed.notify_all();
  }

 private:
  struct Held {
    std::mutex mutex;
    std::condition_variable changed;
    int steps = 0;
    int permits = 0;
    bool released = false;
  };
  std::shared_ptr<Held> held_ = std::make_shared<Held>();
  db::Database* db_ = nullptr;
};

// A searched window of 100 lines of the long register while its payee rows are made again in
// steps beside the company's use (one of the file's triggers dropped by another program, and the
// company opened again, outside the measured time), the build held where (first argument) (0)
// the first step has made rows for the register's oldest 1% of lines, (1) half of its lines, (2)
// all but 1,000 to 3,000 of them ("unbuilt", the account's lines the build has still to make). Searched for (third argument) "payee 12", "payee 399", "payee" or
// "12.34", in date (0) or payee (1) order going down, (second argument) (0) with nothing of the
// register kept (another register kept in its place), or (1) just after the screen's first window
// in date order, which has the register kept made behind it. Before each search the build takes
// one short step, as it goes on while a screen is read. Then (fifth argument) (0) as the program
// weighs the lines still to be made, or (1) those lines made afresh for the window however many
// (what the kept register is weighed against).
std::unique_ptr<HeldBuild> held_build;
std::int64_t held_at_stage = -1;

void hold_build_at(db::Database& db, std::int64_t stage) {
  if (held_at_stage == stage) return;
  // Let go at the program's end before any static goes (the build's own among them), being
  // registered after they were all made.
  static const bool let_go_at_end = [] {
    std::atexit([] { held_build.reset(); });
    return true;
  }();
  (void)let_go_at_end;
  if (held_build) {
    held_build->release();
    require(db::wait_for_register_payees(db).has_value(), "the last build");
    held_build.reset();
  }
  held_at_stage = stage;
  db::set_register_payees_build_steps(2'000, 20'000);
  const auto path = db.path();
  drop_a_payee_trigger(path);
  held_build = std::make_unique<HeldBuild>();
  auto opened = db::Database::open(path);
  require(opened.has_value(), "open");
  db::Database& now = long_company.replace(std::move(*opened));
  held_build->of(now);
  held_build->first_step();
  const auto lines = scalar(now, fmt::format("SELECT COUNT(*) FROM journal_entry_lines WHERE account_id = {}",
                                             long_ids.ledger));
  // Steps of 2,000 line ids: held at the first past the mark, so the last stage has 1,000 to
  // 3,000 of the account's lines still to make.
  const std::int64_t built = stage == 0 ? 0 : stage == 1 ? lines / 2 : lines - 3'000;
  const auto target = scalar(now, fmt::format("SELECT id FROM journal_entry_lines WHERE account_id = {} ORDER BY id "
                                              "LIMIT 1 OFFSET {}",
                                              long_ids.ledger, built));
  const auto next = [&] {
    auto c = now.lock();
    auto v = db::query_int64(c, "SELECT next_line FROM perf_register_stamps WHERE name = 'payees'");
    require(v && *v, "the build's place");
    return **v;
  };
  while (next() >= 0 && next() < target) held_build->one_more_step();
  require(next() >= 0, "the build held before its end");
}

void BM_LongRegisterSearchedWindowWhileBuilding(benchmark::State& state) {
  const std::int64_t stage = state.range(0);
  const bool warm = state.range(1) != 0;
  const bool every_line_afresh = state.range(4) != 0;
  constexpr const char* kSearches[] = {"payee 12", "payee 399", "payee", "12.34"};
  models::RegisterWindowRequest request;
  request.search = kSearches[state.range(2)];
  request.sort = state.range(3) ? "payee" : "date";
  models::RegisterWindowRequest first;
  std::int64_t matched = 0;
  std::int64_t unbuilt = 0;
  for (auto _ : state) {
    state.PauseTiming();
    hold_build_at(long_company.get(), stage);
    auto& db = long_company.get();
    nothing_kept(db, false);
    if (warm) {
      require(bank_register_service::register_window(db, long_ids.bank_account, first).has_value(), "first screen");
      (void)bank_register_service::register_kept(db, long_ids.bank_account);
    }
    // A step of a few lines, so that the build moves on by little whatever the run's length.
    db::set_register_payees_build_steps(16, 20'000);
    held_build->one_more_step();
    db::set_register_payees_build_steps(2'000, 20'000);
    {
      auto c = db.lock();
      auto building = db::register_payees_being_built(c);
      require(building.has_value(), "the rows being built");
      unbuilt = scalar(db, fmt::format("SELECT COUNT(*) FROM journal_entry_lines WHERE account_id = {} AND id >= {}",
                                       long_ids.ledger, building->from_line));
    }
    if (every_line_afresh)
      bank_register_service::set_search_ways({.most_unbuilt_lines = std::numeric_limits<std::int64_t>::max() - 1});
    state.ResumeTiming();
    auto w = bank_register_service::register_window(db, long_ids.bank_account, request);
    require(w.has_value(), "window");
    matched = w->matched;
    benchmark::DoNotOptimize(w);
  }
  state.counters["matched"] = static_cast<double>(matched);
  state.counters["unbuilt"] = static_cast<double>(unbuilt);
  bank_register_service::set_search_ways({});
}
BENCHMARK(BM_LongRegisterSearchedWindowWhileBuilding)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1, 2, 3}, {0, 1}, {0}})
    ->ArgsProduct({{0, 1}, {0}, {0, 2}, {0}, {1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor of a searched window with nothing kept: the same searches as above (first argument),
// in date (0) or payee (1) order going down, over every line of the long register by plain SQL on
// a bare SQLite connection of its own, as another program would answer them with no row kept:
// each line's reference, payee, memo and text worked out by the same joins as the register's
// (its entry, the entry's register details, its vendor and customer, the payment document's
// number, how many lines the entry has on the account), lower-cased and searched, or its
// amounts compared where the search reads as one; every match counted and summed, the first 100
// of the window's order kept as they go by.
void BM_LongRegisterSearchedWindow_BareFloor(benchmark::State& state) {
  auto& db = long_company.get();
  constexpr const char* kSearches[] = {"payee 12", "payee 399", "payee", "12.34"};
  const std::string needle = kSearches[state.range(0)];
  const bool by_payee = state.range(1) != 0;
  const bool amount = needle.find_first_not_of("0123456789.") == std::string::npos;
  sqlite3* bare = nullptr;
  require(sqlite3_open_v2(db.path().c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK, "bare");
  sqlite3_busy_timeout(bare, db::kBusyTimeoutMs);
  const std::string words =
      "instr(lower(COALESCE(reference, '') || ' ' || COALESCE(payee, '') || ' ' || COALESCE(memo, '') || ' ' || "
      "COALESCE(text, '')), ?2) > 0";
  const std::string sql = fmt::format(
      "SELECT id, entry_date, entry, line_order, lower(payee), debit_amount, credit_amount FROM ("
      "SELECT jel.id AS id, je.entry_date, je.id AS entry, jel.line_order, jel.debit_amount, jel.credit_amount, "
      "CASE je.source_type WHEN 'bank_register' THEN d.check_number "
      "WHEN 'bill_payment' THEN (SELECT reference_number FROM bill_payments WHERE id = je.source_id) "
      "WHEN 'payment' THEN (SELECT reference_number FROM payments WHERE id = je.source_id) "
      "WHEN 'vendor_payment' THEN (SELECT check_number FROM vendor_payments WHERE id = je.source_id) END AS reference, "
      "COALESCE(CASE WHEN je.source_type = 'bank_register' THEN d.payee END, v.company_name, "
      "NULLIF(trim(c.company_name), ''), NULLIF(trim(COALESCE(c.first_name, '') || ' ' || COALESCE(c.last_name, '')), "
      "'')) AS payee, d.memo AS memo, CASE WHEN (SELECT COUNT(*) FROM journal_entry_lines x WHERE "
      "x.journal_entry_id = je.id AND x.account_id = jel.account_id) > 1 THEN jel.description ELSE je.description "
      "END AS text "
      "FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id "
      "LEFT JOIN bank_register_details d ON d.journal_entry_id = je.id "
      "LEFT JOIN vendors v ON v.id = je.vendor_id LEFT JOIN customers c ON c.id = je.customer_id "
      "WHERE jel.account_id = ?1) WHERE {}",
      amount ? "abs(COALESCE(credit_amount, 0) - ?3) < 0.005 OR abs(COALESCE(debit_amount, 0) - ?3) < 0.005 OR " + words
             : words);
  sqlite3_stmt* st = nullptr;
  require(sqlite3_prepare_v2(bare, sql.c_str(), -1, &st, nullptr) == SQLITE_OK, sqlite3_errmsg(bare));
  struct Match {
    std::string payee, date;
    std::int64_t entry, order, line;
    auto key() const { return std::tie(date, entry, order, line); }
  };
  // The window's order going down: by date, or by payee with a payee's lines newest first.
  const auto before = [&](const Match& a, const Match& b) {
    if (by_payee && a.payee != b.payee) return b.payee < a.payee;
    return b.key() < a.key();
  };
  std::int64_t matched = 0;
  for (auto _ : state) {
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, long_ids.ledger);
    sqlite3_bind_text(st, 2, needle.c_str(), -1, SQLITE_TRANSIENT);
    if (amount) sqlite3_bind_double(st, 3, std::stod(needle));
    std::vector<Match> window;
    double deposits = 0, payments = 0;
    matched = 0;
    const auto column_text = [&](int k) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, k));
      return t ? std::string(t) : std::string();
    };
    int rc = 0;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      ++matched;
      deposits += sqlite3_column_double(st, 5);
      payments += sqlite3_column_double(st, 6);
      Match m{column_text(4), column_text(1), sqlite3_column_int64(st, 2), sqlite3_column_int64(st, 3),
              sqlite3_column_int64(st, 0)};
      if (window.size() == 100 && !before(m, window.front())) continue;
      window.push_back(std::move(m));
      std::ranges::push_heap(window, before);
      if (window.size() > 100) {
        std::ranges::pop_heap(window, before);
        window.pop_back();
      }
    }
    require(rc == SQLITE_DONE, sqlite3_errmsg(bare));
    std::ranges::sort_heap(window, before);
    benchmark::DoNotOptimize(window);
    benchmark::DoNotOptimize(deposits + payments);
  }
  sqlite3_finalize(st);
  sqlite3_close(bare);
  state.counters["matched"] = static_cast<double>(matched);
}
BENCHMARK(BM_LongRegisterSearchedWindow_BareFloor)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
