// The financial reports on the ledger benchmark's books (250,000 entries, about 1,000,000 lines
// over 2022-2024, or as many entries as VELQUORN_BENCH_ENTRIES says) with 50,000 invoices, 20,000
// bills, their payments and 500 pay runs added as rows. Each report is timed, and its peak memory
// is reported as "peak_MiB" (the process's resident high-water mark while the report ran, reset
// before it) and "grew_MiB" (that peak above the resident size before it). A month at the start
// and at the end of the books, and balances early and late, show whether time grows with history
// outside the report's dates.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/commands.h"
#include "app/shared_state.h"
#include "bench_support.h"
#include "boundary/wire.h"
#include "commands/hosting/hosting_commands.h"
#include "common/clock.h"
#include "common/dates.h"
#include "common/reply_outlet.h"
#include "db/all_rows.h"
#include "db/cash_marks.h"
#include "db/kept/entry_days.h"
#include "db/kept_engine.h"
#include "db/kept_tables.h"
#include "db/month_balances.h"
#include "db/one_row.h"
#include "db/party_totals.h"
#include "db/settled_documents.h"
#include "models/ledger/journal_entry.h"
#include "net/client_connection.h"
#include "net/client_session.h"
#include "net/host_addresses.h"
#include "net/reply_pieces.h"
#include "services/hosting/company_user_service.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/cash_days_filing.h"
#include "services/reports/comparative_report_service.h"
#include "services/reports/custom_report_service.h"
#include "services/reports/custom_transaction_window.h"
#include "services/reports/dashboard_service.h"
#include "services/reports/general_ledger_window.h"
#include "services/reports/location_report_service.h"
#include "services/reports/tax_summary_service.h"
#include "services/reports/report_reads.h"
#include "services/reports/report_service.h"

using namespace velquorn;

namespace {

namespace rs = report_service;
using bench::require;

const int kEntries = bench::kLedgerEntries;
constexpr int kAccounts = 200;
constexpr int kInvoices = 50'000;
constexpr int kBills = 20'000;
constexpr int kPayRuns = 500;
constexpr int kCustomers = 2'000;
constexpr int kVendors = 500;

std::string day_of(int i, int n) {
  using namespace std::chrono;
  static const sys_days first{year{2022} / January / 1};
  return dates::format(year_month_day{first + days{static_cast<int>(static_cast<long long>(i) * 1096 / n)}});
}
std::string plus_days(const std::string& d, int n) {
  using namespace std::chrono;
  auto p = dates::parse(d);
  return dates::format(year_month_day{sys_days{*p} + days{n}});
}

void exec(sqlite3* conn, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "%s\n%s\n", sql.c_str(), err ? err : "");
    require(false, "set-up statement failed");
  }
}

// The documents, as their screens store them: invoices with two lines (a service and a product
// income account, at one of three locations), four in five paid in one or two payments; bills
// with an expense and a stock line, four in five paid; monthly-ish pay runs.
void add_documents(db::Database& db) {
  auto c = db.lock();
  sqlite3* conn = c.raw();
  std::mt19937_64 rng(bench::kSeed);
  exec(conn, "BEGIN");
  for (int i = 1; i <= 3; ++i) exec(conn, fmt::format("INSERT INTO locations (name) VALUES ('Store {}')", i));
  exec(conn, "INSERT INTO services (code, name, income_account_id) SELECT 'S1', 'Service', id FROM accounts WHERE account_number = '4100'");
  exec(conn, "INSERT INTO products (sku, name, track_inventory, income_account_id) SELECT 'P1', 'Product', 0, id FROM accounts WHERE account_number = '4000'");
  for (int i = 1; i <= kCustomers; ++i)
    exec(conn, fmt::format("INSERT INTO customers (company_name) VALUES ('Customer {}')", i));
  for (int i = 1; i <= kVendors; ++i)
    exec(conn, fmt::format("INSERT INTO vendors (company_name) VALUES ('Vendor {}')", i));

  sqlite3_stmt *inv, *line, *pay, *bill, *bline, *bpay;
  require(sqlite3_prepare_v2(conn,
                             "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, "
                             "subtotal, tax_amount, discount_amount, freight_amount, total, amount_paid, balance_due) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8, ?9, ?10, ?11)",
                             -1, &inv, nullptr) == SQLITE_OK, "prepare invoice");
  require(sqlite3_prepare_v2(conn,
                             "INSERT INTO invoice_line_items (invoice_id, service_id, product_id, description, "
                             "quantity, unit_price, tax_amount, line_total, location_id) "
                             "VALUES (?1, ?2, ?3, 'Line', 1, ?4, ?5, ?6, ?7)",
                             -1, &line, nullptr) == SQLITE_OK, "prepare line");
  require(sqlite3_prepare_v2(conn, "INSERT INTO payments (invoice_id, payment_date, amount) VALUES (?1, ?2, ?3)", -1,
                             &pay, nullptr) == SQLITE_OK, "prepare payment");
  require(sqlite3_prepare_v2(conn,
                             "INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, status, subtotal, total, "
                             "amount_paid, balance_due) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?7, ?8)",
                             -1, &bill, nullptr) == SQLITE_OK, "prepare bill");
  require(sqlite3_prepare_v2(conn,
                             "INSERT INTO bill_line_items (bill_id, account_id, description, line_total, location_id) "
                             "SELECT ?1, id, 'Line', ?2, ?3 FROM accounts WHERE account_number = ?4",
                             -1, &bline, nullptr) == SQLITE_OK, "prepare bill line");
  require(sqlite3_prepare_v2(conn, "INSERT INTO bill_payments (bill_id, payment_date, amount) VALUES (?1, ?2, ?3)", -1,
                             &bpay, nullptr) == SQLITE_OK, "prepare bill payment");
  auto step = [](sqlite3_stmt* st) {
    require(sqlite3_step(st) == SQLITE_DONE, "insert");
    sqlite3_reset(st);
  };
  for (int i = 0; i < kInvoices; ++i) {
    const std::string date = day_of(i, kInvoices);
    const double a = static_cast<double>(100 + rng() % 200'000) / 100, b = static_cast<double>(100 + rng() % 100'000) / 100;
    const double tax = std::round(b * 8) / 100, freight = (i % 7 == 0) ? 15 : 0;
    const double total = a + b + tax + freight;
    const int kind = static_cast<int>(rng() % 10);  // 0-1 open, 2-3 half paid, else paid
    const double paid = kind < 2 ? 0 : kind < 4 ? std::round(total * 50) / 100 : total;
    const std::string number = fmt::format("INV-{:06}", i);
    sqlite3_bind_text(inv, 1, number.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(inv, 2, 1 + static_cast<int>(rng() % kCustomers));
    sqlite3_bind_text(inv, 3, date.c_str(), -1, SQLITE_TRANSIENT);
    const std::string due = plus_days(date, 30);
    sqlite3_bind_text(inv, 4, due.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(inv, 5, paid == 0 ? "sent" : paid < total ? "partial" : "paid", -1, SQLITE_STATIC);
    sqlite3_bind_double(inv, 6, a + b);
    sqlite3_bind_double(inv, 7, tax);
    sqlite3_bind_double(inv, 8, freight);
    sqlite3_bind_double(inv, 9, total);
    sqlite3_bind_double(inv, 10, paid);
    sqlite3_bind_double(inv, 11, total - paid);
    step(inv);
    const auto id = sqlite3_last_insert_rowid(conn);
    for (int k = 0; k < 2; ++k) {
      sqlite3_bind_int64(line, 1, id);
      if (k == 0) sqlite3_bind_int64(line, 2, 1), sqlite3_bind_null(line, 3);
      else sqlite3_bind_null(line, 2), sqlite3_bind_int64(line, 3, 1);
      sqlite3_bind_double(line, 4, k == 0 ? a : b);
      sqlite3_bind_double(line, 5, k == 0 ? 0 : tax);
      sqlite3_bind_double(line, 6, k == 0 ? a : b + tax);
      sqlite3_bind_int64(line, 7, 1 + static_cast<int>(rng() % 3));
      step(line);
    }
    if (paid > 0) {
      const int parts = kind % 2 == 0 ? 1 : 2;
      for (int k = 0; k < parts; ++k) {
        sqlite3_bind_int64(pay, 1, id);
        const std::string when = plus_days(date, 10 + 15 * k);
        sqlite3_bind_text(pay, 2, when.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(pay, 3, parts == 1 ? paid : (k == 0 ? std::round(paid * 50) / 100 : paid - std::round(paid * 50) / 100));
        step(pay);
      }
    }
  }
  for (int i = 0; i < kBills; ++i) {
    const std::string date = day_of(i, kBills);
    const double e = static_cast<double>(100 + rng() % 150'000) / 100, s = static_cast<double>(rng() % 80'000) / 100;
    const bool paid = rng() % 5 != 0;
    const std::string number = fmt::format("B-{:06}", i);
    sqlite3_bind_text(bill, 1, number.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(bill, 2, 1 + static_cast<int>(rng() % kVendors));
    sqlite3_bind_text(bill, 3, date.c_str(), -1, SQLITE_TRANSIENT);
    const std::string due = plus_days(date, 30);
    sqlite3_bind_text(bill, 4, due.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(bill, 5, paid ? "paid" : "unpaid", -1, SQLITE_STATIC);
    sqlite3_bind_double(bill, 6, e + s);
    sqlite3_bind_double(bill, 7, paid ? e + s : 0);
    sqlite3_bind_double(bill, 8, paid ? 0 : e + s);
    step(bill);
    const auto id = sqlite3_last_insert_rowid(conn);
    for (int k = 0; k < 2; ++k) {
      sqlite3_bind_int64(bline, 1, id);
      sqlite3_bind_double(bline, 2, k == 0 ? e : s);
      sqlite3_bind_int64(bline, 3, 1 + static_cast<int>(rng() % 3));
      sqlite3_bind_text(bline, 4, k == 0 ? "6400" : "1200", -1, SQLITE_STATIC);
      step(bline);
    }
    if (paid) {
      sqlite3_bind_int64(bpay, 1, id);
      const std::string when = plus_days(date, 20);
      sqlite3_bind_text(bpay, 2, when.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(bpay, 3, e + s);
      step(bpay);
    }
  }
  for (int i = 0; i < kPayRuns; ++i) {
    const std::string date = day_of(i, kPayRuns);
    exec(conn, fmt::format("INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, pay_date, status, "
                           "total_gross_pay, total_deductions, total_net_pay, total_employer_taxes, journal_entry_id) "
                           "VALUES ('PR-{:04}', '{}', '{}', '{}', 'processed', 12000, 2400, 9600, 918, {})",
                           i, date, date, date, 1 + i * (kEntries / kPayRuns)));
  }
  for (auto* st : {inv, line, pay, bill, bline, bpay}) sqlite3_finalize(st);
  exec(conn, "COMMIT");
}

// What the generated entries name, as documents' entries would: one in three for a customer,
// one in three for a vendor, under three sources and none. True when the books named nothing yet
// (books written by an earlier run of this program), which then need their totals made again.
bool name_entries(sqlite3* conn) {
  sqlite3_stmt* st = nullptr;
  require(sqlite3_prepare_v2(conn, "SELECT EXISTS (SELECT 1 FROM journal_entries WHERE customer_id IS NOT NULL)", -1,
                             &st, nullptr) == SQLITE_OK,
          "prepare the names' check");
  const bool named = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) != 0;
  sqlite3_finalize(st);
  if (named) return false;
  exec(conn, fmt::format("UPDATE journal_entries SET source_type = CASE id % 6 WHEN 0 THEN 'sales_entry' "
                         "WHEN 1 THEN 'expense_entry' WHEN 2 THEN 'imported_entry' ELSE source_type END, "
                         "customer_id = CASE WHEN id % 6 IN (0, 2) THEN 1 + (id * 7919) % {} END, "
                         "vendor_id = CASE WHEN id % 6 IN (1, 3) THEN 1 + (id * 7919) % {} END "
                         "WHERE entry_number LIKE 'GEN-%'",
                         kCustomers, kVendors));
  return true;
}

// Four classes and the three stores spread over the lines (one line in five without a class,
// one in seven without a location), then the totals made from the lines: the bare load writes
// lines without keeping them.
void tag_lines_and_total(db::Database& db) {
  auto c = db.lock();
  for (int i = 1; i <= 4; ++i) exec(c.raw(), fmt::format("INSERT INTO classes (name) VALUES ('Class {}')", i));
  exec(c.raw(), "BEGIN");
  exec(c.raw(),
       "UPDATE journal_entry_lines SET class_id = CASE WHEN id % 5 = 0 THEN NULL ELSE 1 + id % 4 END, "
       "location_id = CASE WHEN id % 7 = 0 THEN NULL ELSE (SELECT MIN(id) FROM locations) + id % 3 END");
  name_entries(c.raw());
  require(db::rebuild_month_balances(c).has_value(), "the totals by month");
  exec(c.raw(), "COMMIT");
}

// The figures the peers are checked against (bench/ledger_peers.sh), one file per statement in
// `dir`: "<category>:<number> <cents>" per account, signed debit-positive as the peers' journal
// is, with accounts at zero left out and the lines sorted as `sort` sorts them. The report by
// location names each amount "<location>:<category>:<number>", "(none)" for the unassigned.
void write_figures(db::Database& db, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  std::map<std::string, std::pair<std::string, bool>> kinds;  // number -> category, credit-normal
  {
    auto c = db.lock();
    sqlite3_stmt* st = nullptr;
    require(sqlite3_prepare_v2(c.raw(),
                               "SELECT a.account_number, at.category, at.normal_balance = 'credit' FROM accounts a "
                               "JOIN account_types at ON at.id = a.account_type_id",
                               -1, &st, nullptr) == SQLITE_OK, "prepare the chart");
    while (sqlite3_step(st) == SQLITE_ROW)
      kinds[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] = {
          reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), sqlite3_column_int(st, 2) != 0};
    sqlite3_finalize(st);
  }
  struct Out {
    std::vector<std::string> lines;
    // `normal`: the amount as the report shows it, positive in the account's normal state.
    void add(const std::map<std::string, std::pair<std::string, bool>>& kinds, const std::string& prefix,
             const std::string& number, double amount, bool normal) {
      if (number.empty()) return;  // a computed line: the peers have no account for it
      const auto& [category, credit] = kinds.at(number);
      const auto cents = std::llround(amount * 100) * (normal && credit ? -1 : 1);
      if (cents != 0) lines.push_back(fmt::format("{}{}:{} {}", prefix, category, number, cents));
    }
  };
  auto write = [&](const char* name, Out out) {
    std::ofstream f(dir / name);
    for (const auto& l : out.lines) f << l << '\n';
  };
  for (const char* date : {"2023-06-30", "2024-06-14", "2024-12-31"}) {
    auto tb = rs::build_trial_balance(db, date);
    require(tb.has_value(), "the trial balance for the peers");
    Out out;
    for (const auto& a : tb->accounts) out.add(kinds, "", a.account_number, a.debit_balance - a.credit_balance, false);
    write(fmt::format("trial-{}.txt", date).c_str(), std::move(out));
    auto bs = rs::load_balance_sheet_accounts(db, date);
    require(bs.has_value(), "the balance sheet for the peers");
    Out sheet;
    for (const auto* part : {&bs->assets, &bs->liabilities, &bs->equity})
      for (const auto& l : *part) sheet.add(kinds, "", l.account_number, l.balance, true);
    write(fmt::format("balance-sheet-{}.txt", date).c_str(), std::move(sheet));
  }
  for (const char* end : {"2024-06-14", "2024-12-31"}) {
    auto pl = rs::load_pl_account_totals(db, "2024-01-01", end);
    require(pl.has_value(), "the profit and loss for the peers");
    Out out;
    for (const auto* part : {&pl->revenue, &pl->expenses})
      for (const auto& l : *part) out.add(kinds, "", l.account_number, l.balance, true);
    write(fmt::format("profit-loss-2024-01-01-{}.txt", end).c_str(), std::move(out));
    auto by = location_report_service::build_pl_by_location(db, "2024-01-01", end, false);
    require(by.has_value(), "the profit and loss by location for the peers");
    Out places;
    for (const auto* part : {&by->revenue, &by->expenses})
      for (const auto& row : *part)
        for (std::size_t i = 0; i < by->columns.size(); ++i)
          places.add(kinds, (by->columns[i].location_id ? by->columns[i].name : std::string("(none)")) + ":",
                     row.account_number, row.amounts.at(i), true);
    write(fmt::format("by-location-2024-01-01-{}.txt", end).c_str(), std::move(places));
  }
}

bench::SharedCompany books([] {
  // Books a run before left as a copy (VELQUORN_BENCH_BOOKS_COPY) are read again instead of
  // written anew, so that readings on large books can be repeated without their long load.
  if (const char* from = std::getenv("VELQUORN_BENCH_BOOKS_FROM"); from && *from) {
    const auto path = bench::scratch_dir() / "reports.db";
    std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing);
    {
      // Named behind the program's back: the opening finds its stamp changed and makes the totals again.
      sqlite3* bare = nullptr;
      require(sqlite3_open_v2(path.c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK, "open the copy");
      name_entries(bare);
      sqlite3_close(bare);
    }
    auto opened = db::Database::open(path);
    require(opened.has_value(), "cannot open the books' copy");
    require(db::wait_for_month_totals(**opened).has_value(), "the totals of the books' copy");
    {
      // The totals by name over every date are filled from the months by the first summary that
      // wants them once the months are built; filled here, so that no timing below holds it.
      auto c = (*opened)->lock();
      const auto started = std::chrono::steady_clock::now();
      require(db::party_totals_ready(c), "the totals by name over every date");
      std::fprintf(stderr, "totals by name over every date filled in %.1f ms\n",
                   std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }
    // This build's own figures of those books, for the peers to be checked against again
    // (bench/ledger_peers.sh with FIGURES naming the folder).
    if (const char* dir = std::getenv("VELQUORN_BENCH_FIGURES"); dir && *dir) write_figures(**opened, dir);
    return std::move(*opened);
  }
  auto db = bench::open_company("reports.db");
  bench::load_ledger_bare(*db, kAccounts, kEntries);
  add_documents(*db);
  tag_lines_and_total(*db);
  // A copy of the books for the peers' timings (bench/ledger_peers.sh), with this program's own
  // figures beside it in "<copy>.figures", when one is asked for.
  if (const char* keep = std::getenv("VELQUORN_BENCH_BOOKS_COPY"); keep && *keep) {
    require(std::string_view(keep).find('\'') == std::string_view::npos, "a copy's path without quotes");
    std::filesystem::remove(keep);
    {
      auto c = db->lock();
      exec(c.raw(), fmt::format("VACUUM INTO '{}'", keep));
    }
    write_figures(*db, std::string(keep) + ".figures");
  }
  return db;
});

// Resident memory in KiB: the high-water mark and the current size.
long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == field) {
      in >> value;
      return value;
    }
    std::getline(in, key);
  }
  return 0;
}

// The pages the company's connection has read from the file (missed in its page cache) and found
// in that cache since the last call, which starts the counts again.
std::pair<int, int> pages_since(db::Database& db) {
  auto c = db.lock();
  int read = 0, cached = 0, highest = 0;
  sqlite3_db_status(c.raw(), SQLITE_DBSTATUS_CACHE_MISS, &read, &highest, 1);
  sqlite3_db_status(c.raw(), SQLITE_DBSTATUS_CACHE_HIT, &cached, &highest, 1);
  return {read, cached};
}

template <class F>
void measure(benchmark::State& state, F report) {
  auto& db = books.get();
  { std::ofstream("/proc/self/clear_refs") << "5"; }  // resets the high-water mark to now
  const long before = status_kib("VmRSS:");
  (void)pages_since(db);
  for (auto _ : state) {
    auto r = report(db);
    if (!r) std::fprintf(stderr, "%s\n", r.error().message.c_str());
    require(r.has_value(), "the report failed");
    benchmark::DoNotOptimize(r);
  }
  const long peak = status_kib("VmHWM:");
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["grew_MiB"] = static_cast<double>(peak - before) / 1024.0;
  // Pages per report: what a report costs in reads of the file, whatever the machine's load.
  const auto [read, cached] = pages_since(db);
  const double runs = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["pages_read"] = read / runs;
  state.counters["pages_cached"] = cached / runs;
}

#define REPORT(name, ...)                                                             \
  void BM_##name(benchmark::State& state) {                                           \
    measure(state, [](db::Database& db) { return __VA_ARGS__; });                    \
  }                                                                                   \
  BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond)->UseRealTime()

REPORT(TrialBalance_End, rs::build_trial_balance(db, "2024-12-31"));
REPORT(TrialBalance_Middle, rs::build_trial_balance(db, "2023-06-30"));
REPORT(TrialBalance_Start, rs::build_trial_balance(db, "2022-01-31"));
// At dates inside a month: the part month's days early and late in it.
REPORT(TrialBalance_MidMonth, rs::build_trial_balance(db, "2024-06-14"));
REPORT(TrialBalance_LateInMonth, rs::build_trial_balance(db, "2024-06-20"));
REPORT(AdjustedTrialBalance_End, rs::build_adjusted_trial_balance(db, "2024-12-31"));
REPORT(ProfitLoss_Accrual_FirstMonth, rs::load_pl_account_totals(db, "2022-01-01", "2022-01-31"));
REPORT(ProfitLoss_Accrual_LastMonth, rs::load_pl_account_totals(db, "2024-12-01", "2024-12-31"));
REPORT(ProfitLoss_Accrual_Year, rs::load_pl_account_totals(db, "2024-01-01", "2024-12-31"));
REPORT(ProfitLoss_Cash_FirstMonth, rs::load_cash_basis_pl(db, "2022-01-01", "2022-01-31"));
REPORT(ProfitLoss_Cash_LastMonth, rs::load_cash_basis_pl(db, "2024-12-01", "2024-12-31"));
REPORT(ProfitLoss_Cash_Year, rs::load_cash_basis_pl(db, "2024-01-01", "2024-12-31"));
REPORT(BalanceSheet_Accrual_End, rs::load_balance_sheet_accounts(db, "2024-12-31"));
REPORT(BalanceSheet_Accrual_Middle, rs::load_balance_sheet_accounts(db, "2023-06-30"));
REPORT(BalanceSheet_Accrual_MidMonth, rs::load_balance_sheet_accounts(db, "2024-06-14"));
REPORT(ProfitLoss_Accrual_MidMonth, rs::load_pl_account_totals(db, "2024-01-01", "2024-06-14"));
REPORT(BalanceSheet_Cash_End, rs::apply_cash_basis_adjustment(db, "2024-12-31"));
REPORT(CashFlow_Year, rs::build_cash_flow_statement(db, "2024-01-01", "2024-12-31"));
REPORT(CashFlow_LastMonth, rs::build_cash_flow_statement(db, "2024-12-01", "2024-12-31"));
REPORT(ReceivableAging_End, rs::build_ar_aging(db, "2024-12-31"));
REPORT(ReceivableAging_Middle, rs::build_ar_aging(db, "2023-06-30"));
REPORT(PayableAging_End, rs::build_ap_aging(db, "2024-12-31"));
// The same agings read from every document dated by then, beside those read by the kept dates.
REPORT(ReceivableAging_End_EveryInvoice, rs::build_ar_aging_over_every_invoice(db, "2024-12-31"));
REPORT(ReceivableAging_Middle_EveryInvoice, rs::build_ar_aging_over_every_invoice(db, "2023-06-30"));
REPORT(PayableAging_End_EveryBill, rs::build_ap_aging_over_every_bill(db, "2024-12-31"));
REPORT(PayableAging_Middle, rs::build_ap_aging(db, "2023-06-30"));
REPORT(PayableAging_Middle_EveryBill, rs::build_ap_aging_over_every_bill(db, "2023-06-30"));
REPORT(GeneralLedger_Month_OneAccount, rs::build_general_ledger(db, "2024-06-01", "2024-06-30", 2, false));
REPORT(GeneralLedger_Month_AllAccounts, rs::build_general_ledger(db, "2024-06-01", "2024-06-30", std::nullopt, true));
// The same month as the command answers it whole: its text written while the lines are read.
REPORT(GeneralLedger_Month_AllAccounts_Text, rs::general_ledger_text(db, "2024-06-01", "2024-06-30", std::nullopt, true));
// The general-ledger screen's first window of a month of every account: the report's outline read
// for the request (two requests in turn, so that neither is kept from the turn before), and a
// window further down once the outline is kept.
bool collapse_turn = false;
REPORT(GeneralLedger_Month_AllAccounts_FirstWindow,
       rs::general_ledger_window(db, "2024-06-01", "2024-06-30", std::nullopt, collapse_turn = !collapse_turn,
                                 rs::RowWindow{0, 200}));
REPORT(GeneralLedger_Month_AllAccounts_KeptWindow,
       rs::general_ledger_window(db, "2024-06-01", "2024-06-30", std::nullopt, false, rs::RowWindow{20'000, 200}));
// Every row of the month from the first on, as a print or an export of the screen asks for them:
// a window of the most rows at a time to the end (again two requests in turn).
bool collapse_all_rows = false;
Result<std::int64_t> every_ledger_row(db::Database& db, bool collapse) {
  std::int64_t rows = 0;
  for (;;) {
    auto w = rs::general_ledger_window(db, "2024-06-01", "2024-06-30", std::nullopt, collapse,
                                       rs::RowWindow{rows, rs::kMostLedgerRows});
    if (!w) return fail(w.error());
    rows += static_cast<std::int64_t>(w->rows.size());
    if (w->rows.empty() || rows >= w->total_rows) return rows;
  }
}
REPORT(GeneralLedger_Month_AllAccounts_AllRows, every_ledger_row(db, collapse_all_rows = !collapse_all_rows));
// The first window of a year of every account (two requests in turn again), and the year's entry
// ids as the outline reads them (in the date index's order) beside the same ids sorted by id, as
// the outline read them before ("SortedById").
bool year_collapse_turn = false;
REPORT(GeneralLedger_Year_AllAccounts_FirstWindow,
       rs::general_ledger_window(db, "2024-01-01", "2024-12-31", std::nullopt, year_collapse_turn = !year_collapse_turn,
                                 rs::RowWindow{0, 200}));
Result<std::int64_t> year_entry_ids(db::Database& db, std::string_view sql) {
  auto c = db.lock();
  std::int64_t ids = 0, last = 0;
  auto r = db::query_each(
      c, sql,
      [&](const db::Statement& row) -> Status {
        auto id = row.get_int64(0);
        if (!id) return fail(id.error());
        last = *id;
        ++ids;
        return {};
      },
      "2024-01-01", "2024-12-31");
  if (!r) return fail(r.error());
  benchmark::DoNotOptimize(last);
  return ids;
}
REPORT(GeneralLedger_Year_EntryIds, year_entry_ids(db, rs::kGeneralLedgerEntryIdsSql));
// The year's kept days (db/kept/entry_days.h), which the outline reads in place of those ids:
// a day's entries unbroken by others' are one span of ids.
Result<std::int64_t> year_entry_days(db::Database& db) {
  auto c = db.lock();
  require(db::entry_days_ready(c), "the kept days");
  std::int64_t days = 0, unbroken = 0;
  auto r = db::query_each(
      c, db::kEntryDaysSql,
      [&](const db::Statement& row) -> Status {
        const auto first = row.get_int64(1), last = row.get_int64(2), entries = row.get_int64(3);
        if (!first || !last || !entries) return fail(AppError::other("a kept day unread"));
        ++days;
        if (*entries == *last - *first + 1) ++unbroken;
        return {};
      },
      "2024-01-01", "2024-12-31");
  if (!r) return fail(r.error());
  benchmark::DoNotOptimize(unbroken);
  return days;
}
REPORT(GeneralLedger_Year_EntryDays, year_entry_days(db));
REPORT(GeneralLedger_Year_EntryIds_SortedById,
       year_entry_ids(db, "SELECT id FROM journal_entries WHERE entry_date >= ?1 AND entry_date <= ?2 ORDER BY id"));

// A long reply as the server sends it: its text handed on in pieces through the thread's outlet,
// counted and dropped. "first_ms" is when the first piece left, which is what a reader of the
// whole reply waits for its first rows (median of the iterations), "reply_MiB" the whole text.
template <class F>
void streamed(benchmark::State& state, F reply) {
  using Clock = std::chrono::steady_clock;
  auto& db = books.get();
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const long before = status_kib("VmRSS:");
  std::vector<double> first_ms;
  double bytes = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::optional<Clock::time_point> first;
    std::size_t taken = 0;
    ReplyOutlet outlet([&](std::string_view piece) {
      if (!first) first = Clock::now();
      taken += piece.size();
      return true;
    });
    auto r = reply(db);
    require(r.has_value(), "the reply failed");
    // A reply shorter than one piece leaves whole at the end.
    if (!first) first = Clock::now();
    first_ms.push_back(std::chrono::duration<double, std::milli>(*first - t0).count());
    bytes = static_cast<double>(taken + r->text.size());
  }
  const long peak = status_kib("VmHWM:");
  state.counters["first_ms"] = bench::median(first_ms);
  state.counters["reply_MiB"] = bytes / (1024.0 * 1024.0);
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["grew_MiB"] = static_cast<double>(peak - before) / 1024.0;
}
#define STREAMED(name, ...)                                                           \
  void BM_##name(benchmark::State& state) {                                           \
    streamed(state, [](db::Database& db) { return __VA_ARGS__; });                   \
  }                                                                                   \
  BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond)->UseRealTime()
// The general ledger of a month of every account and the custom transaction report of a month
// (by month, as its screen groups it), each asked whole as a print, an export or an older caller
// asks them.
STREAMED(GeneralLedger_Month_AllAccounts_Streamed,
         rs::general_ledger_text(db, "2024-06-01", "2024-06-30", std::nullopt, true));
STREAMED(CustomTransactions_Month_Streamed,
         rs::custom_transaction_report_text(db, "2024-06-01", "2024-06-30", std::nullopt, std::nullopt,
                                            std::string("month")));
#undef STREAMED
// A year of both, asked whole: through the outlet as the loopback server takes it, and with no
// outlet open, as a hosted or older caller gets the whole text at once ("Held"). One run each:
// on large books a year is seconds.
void BM_GeneralLedger_Year_AllAccounts_Streamed(benchmark::State& state) {
  streamed(state, [](db::Database& db) { return rs::general_ledger_text(db, "2024-01-01", "2024-12-31", std::nullopt, false); });
}
BENCHMARK(BM_GeneralLedger_Year_AllAccounts_Streamed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
void BM_GeneralLedger_Year_AllAccounts_Held(benchmark::State& state) {
  measure(state, [](db::Database& db) { return rs::general_ledger_text(db, "2024-01-01", "2024-12-31", std::nullopt, false); });
}
BENCHMARK(BM_GeneralLedger_Year_AllAccounts_Held)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
void BM_CustomTransactions_Year_Streamed(benchmark::State& state) {
  streamed(state, [](db::Database& db) {
    return rs::custom_transaction_report_text(db, "2024-01-01", "2024-12-31", std::nullopt, std::nullopt,
                                              std::string("month"));
  });
}
BENCHMARK(BM_CustomTransactions_Year_Streamed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
void BM_CustomTransactions_Year_Held(benchmark::State& state) {
  measure(state, [](db::Database& db) {
    return rs::custom_transaction_report_text(db, "2024-01-01", "2024-12-31", std::nullopt, std::nullopt,
                                              std::string("month"));
  });
}
BENCHMARK(BM_CustomTransactions_Year_Held)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// A year of both asked by a client machine of the hosted books, in this process over TLS on
// loopback: the host sends the reply as a run of frames as the command writes it, and the client
// hands the joined text on through its thread's outlet as its page's reader would take it (counted
// and dropped). "first_ms" is when the first of it reached the client's outlet, "grew_MiB" the
// whole process above its size before (host and client together). The same request from a client
// that does not join is refused as too long for one frame, as an older client always was:
// "older_ms" is how long that refusal takes.
class HostedBooks {
 public:
  HostedBooks() {
    static const auto table = app::build_command_table();
    (void)table;
    auto& db = books.get();
    // The books are the benchmark's: the host only points at them.
    state_ = std::make_unique<app::HostState>(std::shared_ptr<db::Database>(std::shared_ptr<void>(), &db));
    const net::NetworkProbe no_probe{.lan_address = [] { return std::optional<std::string>(); },
                                     .adapters = [] { return std::vector<net::Adapter>(); }};
    auto started = hosting_commands::start_hosting(app::CompanyDir{bench::scratch_dir()}, *state_, state_->company, 0,
                                                   no_probe);
    require(started.has_value(), "start hosting");
    const auto port = (*started)["port"].get<std::uint16_t>();
    require(company_user_service::insert_user(db, "bench", "Bench user", kHostedPassword, true, {}).has_value(),
            "a user of the host");
    auto code = hosting_commands::begin_pairing(*state_);
    require(code.has_value(), "begin pairing");
    std::filesystem::create_directories(root_);
    require(net::client::pair(root_, fmt::format("127.0.0.1:{}", port), *code, "Bench machine").has_value(),
            "pair with the host");
    auto signed_in = net::client::sign_in(root_, "bench", kHostedPassword);
    require(signed_in.has_value(), "sign in to the host");
    connection_ = std::move(signed_in->connection);
  }
  ~HostedBooks() {
    if (connection_) connection_->end();
    hosting_commands::end_hosting(*state_);
  }
  net::pieces::Answer ask(std::string_view command, const json& args, bool joins) {
    auto& channel = connection_->main;
    channel.stream->set_timeout(net::client::kLongOperationTimeout);
    boundary::wire::BoundaryRequest request{next_id_, std::string(command), args, {}};
    request.joins_pieces = joins;
    require(net::client::write_frame(*channel.stream, boundary::wire::write_boundary_request(request)).has_value(),
            "send the request");
    return net::pieces::read_answer(*channel.stream, next_id_++);
  }

 private:
  static constexpr const char* kHostedPassword = "correct horse battery";
  std::filesystem::path root_ = bench::scratch_dir() / "client-root";
  std::unique_ptr<app::HostState> state_;
  std::shared_ptr<net::HostConnection> connection_;
  std::uint64_t next_id_ = 1;
};

HostedBooks& hosted_books() {
  static HostedBooks hosted;
  return hosted;
}

void hosted(benchmark::State& state, std::string_view command, const json& args) {
  using Clock = std::chrono::steady_clock;
  auto& host = hosted_books();
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const long before = status_kib("VmRSS:");
  double first_ms = 0, bytes = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::optional<Clock::time_point> first;
    std::size_t taken = 0;
    ReplyOutlet outlet([&](std::string_view piece) {
      if (!first) first = Clock::now();
      taken += piece.size();
      return true;
    });
    const auto answer = host.ask(command, args, true);
    require(!answer.transport && !answer.failed_part_way, "the hosted reply failed");
    require(answer.text.ends_with("}") && (taken > 0 || answer.text.starts_with(R"({"ok":)")), "the hosted reply");
    if (!first) first = Clock::now();
    first_ms = std::chrono::duration<double, std::milli>(*first - t0).count();
    bytes = static_cast<double>(taken + answer.text.size());
  }
  const long peak = status_kib("VmHWM:");
  const auto t0 = Clock::now();
  const auto older = host.ask(command, args, false);
  require(older.text.find("too_large") != std::string::npos, "an older client refused");
  state.counters["older_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  state.counters["first_ms"] = first_ms;
  state.counters["reply_MiB"] = bytes / (1024.0 * 1024.0);
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["grew_MiB"] = static_cast<double>(peak - before) / 1024.0;
}
void BM_GeneralLedger_Year_AllAccounts_Hosted(benchmark::State& state) {
  hosted(state, "get_general_ledger", json{{"start_date", "2024-01-01"}, {"end_date", "2024-12-31"}});
}
BENCHMARK(BM_GeneralLedger_Year_AllAccounts_Hosted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
void BM_CustomTransactions_Year_Hosted(benchmark::State& state) {
  hosted(state, "get_custom_transaction_report",
         json{{"start_date", "2024-01-01"}, {"end_date", "2024-12-31"}, {"group_by", "month"}});
}
BENCHMARK(BM_CustomTransactions_Year_Hosted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// The custom transaction report of a month as its screen asks it, 100 rows at a time: the first
// window of a request not asked before (two requests in turn, grouped and not, so that neither is
// kept from the turn before), and the next window of a request already asked.
bool transactions_grouped = false;
Result<models::CustomTransactionWindow> month_of_transactions(db::Database& db, bool grouped,
                                                               const models::RowWindow& window) {
  return rs::custom_transaction_window(db, "2024-06-01", "2024-06-30", std::nullopt, std::nullopt,
                                       grouped ? std::optional<std::string>("month") : std::nullopt, window);
}
REPORT(CustomTransactions_Month_FirstWindow,
       month_of_transactions(db, transactions_grouped = !transactions_grouped, models::RowWindow{0, 100}));
REPORT(CustomTransactions_Month_NextWindow, month_of_transactions(db, true, models::RowWindow{100, 100}));
// The first window of one source word's lines, and a window in the middle of the month (the walk
// starts at the day it falls in); beside them the first window with its outline read from every
// line of the month, as before the days' totals answered it ("Lines").
bool source_grouped = false;
REPORT(CustomTransactions_Month_OneSource_FirstWindow,
       rs::custom_transaction_window(db, "2024-06-01", "2024-06-30", std::nullopt, std::string("sales_entry"),
                                     (source_grouped = !source_grouped) ? std::optional<std::string>("month")
                                                                        : std::nullopt,
                                     models::RowWindow{0, 100}));
REPORT(CustomTransactions_Month_MiddleWindow, month_of_transactions(db, true, models::RowWindow{60'000, 100}));
void BM_CustomTransactions_Month_FirstWindow_Lines(benchmark::State& state) {
  rs::set_custom_transaction_outline_from_days(false);
  measure(state, [](db::Database& db) {
    return month_of_transactions(db, transactions_grouped = !transactions_grouped, models::RowWindow{0, 100});
  });
  rs::set_custom_transaction_outline_from_days(true);
}
BENCHMARK(BM_CustomTransactions_Month_FirstWindow_Lines)->Unit(benchmark::kMillisecond)->UseRealTime();
REPORT(ComparativeProfitLoss_Months_Accrual,
       comparative_report_service::build_comparative_pl(db, "2024-01-01", "2024-12-31", "months", "accrual", std::nullopt));
REPORT(ComparativeProfitLoss_Months_Cash,
       comparative_report_service::build_comparative_pl(db, "2024-01-01", "2024-12-31", "months", "cash", std::nullopt));
REPORT(ComparativeBalanceSheet_4Years,
       comparative_report_service::build_comparative_balance_sheet(db, "2024-12-31", 4, "accrual"));
REPORT(ProfitLossByLocation_Cash_Year,
       location_report_service::build_pl_by_location(db, "2024-01-01", "2024-12-31", true));
// By class and location: the profit and loss by location and the comparative profit and loss of
// one class read the totals kept by class and location, over month ends and from a mid-month
// date; beside each, the statement the report ran before the totals (every line of the period,
// run bare) as "Lines".
REPORT(ProfitLossByLocation_Accrual_Year,
       location_report_service::build_pl_by_location(db, "2024-01-01", "2024-12-31", false));
REPORT(ProfitLossByLocation_Accrual_MidMonth,
       location_report_service::build_pl_by_location(db, "2024-01-01", "2024-06-14", false));
REPORT(ComparativeProfitLoss_Months_Accrual_OneClass,
       comparative_report_service::build_comparative_pl(db, "2024-01-01", "2024-12-31", "months", "accrual", 2));
REPORT(ComparativeProfitLoss_Months_Accrual_OneClass_MidMonth,
       comparative_report_service::build_comparative_pl(db, "2024-01-10", "2024-12-20", "months", "accrual", 2));

// A statement's rows counted, run with bare calls on the company's connection.
Result<std::int64_t> bare_rows(db::Database& db, const char* sql, std::initializer_list<std::string> values) {
  auto c = db.lock();
  sqlite3_stmt* st = nullptr;
  require(sqlite3_prepare_v2(c.raw(), sql, -1, &st, nullptr) == SQLITE_OK, "prepare");
  int i = 0;
  for (const auto& v : values) sqlite3_bind_text(st, ++i, v.c_str(), -1, SQLITE_TRANSIENT);
  std::int64_t rows = 0;
  while (sqlite3_step(st) == SQLITE_ROW) ++rows;
  sqlite3_finalize(st);
  return rows;
}
constexpr const char* kLocationLines =
    "SELECT jel.location_id, a.account_number, a.name, lo.name, at.normal_balance, at.category, "
    "COALESCE(SUM(vq_cents(jel.debit_amount)), 0), COALESCE(SUM(vq_cents(jel.credit_amount)), 0) "
    "FROM journal_entries je CROSS JOIN journal_entry_lines jel "
    "JOIN accounts a ON a.id = jel.account_id JOIN account_types at ON at.id = a.account_type_id "
    "LEFT JOIN locations lo ON lo.id = jel.location_id "
    "WHERE je.entry_date >= ?1 AND je.entry_date <= ?2 AND jel.journal_entry_id = je.id "
    "AND at.category IN ('revenue', 'expense') "
    "GROUP BY a.id, jel.location_id ORDER BY a.account_number, jel.location_id";
constexpr const char* kClassLines =
    "SELECT a.account_number, a.name, a.account_type_id, at.normal_balance, "
    "COALESCE(SUM(vq_cents(jel.debit_amount)), 0), COALESCE(SUM(vq_cents(jel.credit_amount)), 0) "
    "FROM journal_entries je CROSS JOIN journal_entry_lines jel "
    "JOIN accounts a ON a.id = jel.account_id JOIN account_types at ON at.id = a.account_type_id "
    "WHERE je.entry_date >= ?1 AND je.entry_date <= ?2 AND jel.journal_entry_id = je.id "
    "AND at.category IN ('revenue', 'expense') AND jel.class_id = ?3 GROUP BY a.id";
REPORT(ProfitLossByLocation_Accrual_Year_Lines, bare_rows(db, kLocationLines, {"2024-01-01", "2024-12-31"}));
REPORT(ProfitLossByLocation_Accrual_MidMonth_Lines, bare_rows(db, kLocationLines, {"2024-01-01", "2024-06-14"}));
REPORT(ComparativeProfitLoss_Months_Accrual_OneClass_Lines, [&]() -> Result<std::int64_t> {
  std::int64_t rows = 0;
  for (int m = 1; m <= 12; ++m) {
    const std::string from = fmt::format("2024-{:02}-01", m);
    const std::string to = fmt::format("2024-{:02}-{:02}", m, dates::days_in_month(2024, static_cast<unsigned>(m)));
    auto r = bare_rows(db, kClassLines, {from, to, "2"});
    if (!r) return r;
    rows += *r;
  }
  return rows;
}());

// The report builder's summaries of transactions: grouped by account over every line, over a
// year and from a mid-month date, and by class and location over a year; each planned over the
// totals ("Totals") and read from every line as before them ("Lines").
report_definition::ReportQuery grouped(std::vector<std::string> by, std::optional<std::string> start,
                                       std::optional<std::string> end) {
  report_definition::ReportQuery q;
  q.data_source = "transactions";
  q.group_by = std::move(by);
  q.aggregates = {{"debit", report_definition::AggregateFunc::sum},
                  {"credit", report_definition::AggregateFunc::sum}};
  q.start_date = std::move(start);
  q.end_date = std::move(end);
  return q;
}
#define CUSTOM(name, query)                                                                                \
  REPORT(CustomReport_##name##_Totals,                                                                     \
         custom_report_service::run_report_query(db, query, report_statement::Plan::totals_where_possible)); \
  REPORT(CustomReport_##name##_Lines, custom_report_service::run_report_query(db, query, report_statement::Plan::rows))
CUSTOM(ByAccount_AllLines, grouped({"account_name"}, std::nullopt, std::nullopt));
CUSTOM(ByAccount_Year, grouped({"account_name"}, "2024-01-01", "2024-12-31"));
CUSTOM(ByAccount_MidMonth, grouped({"account_name"}, "2024-01-01", "2024-06-14"));
CUSTOM(ByAccount_MidMonthBothEnds, grouped({"account_name"}, "2023-03-09", "2024-06-14"));
CUSTOM(ByClassLocation_Year, grouped({"class", "location"}, "2024-01-01", "2024-12-31"));
CUSTOM(ByAccountClassLocation_AllLines, grouped({"account_number", "class", "location"}, std::nullopt, std::nullopt));
// By date, source, customer and vendor: over a year and mid-month to mid-month.
CUSTOM(ByDate_Year, grouped({"date"}, "2024-01-01", "2024-12-31"));
CUSTOM(ByDate_MidMonthBothEnds, grouped({"date"}, "2024-03-09", "2024-06-14"));
CUSTOM(BySource_Year, grouped({"source_type"}, "2024-01-01", "2024-12-31"));
CUSTOM(ByCustomer_Year, grouped({"customer"}, "2024-01-01", "2024-12-31"));
CUSTOM(ByCustomer_MidMonthBothEnds, grouped({"customer"}, "2023-03-09", "2024-06-14"));
CUSTOM(ByVendor_Year, grouped({"vendor"}, "2024-01-01", "2024-12-31"));
CUSTOM(ByCustomerVendorSource_AllLines, grouped({"customer", "vendor", "source_type"}, std::nullopt, std::nullopt));
#undef CUSTOM

// The report builder as a user runs it, grouped by each field it offers to group by, over a year
// (month ends) and to a mid-month date: what the totals cannot answer is read from the lines.
void BM_CustomReport_GroupedBy(benchmark::State& state, const char* field, bool mid_month) {
  const auto q = grouped({field}, "2024-01-01", mid_month ? "2024-06-14" : "2024-12-31");
  std::size_t rows = 0;
  measure(state, [&](db::Database& db) {
    auto r = custom_report_service::run_report_query(db, q);
    if (r) rows = r->rows.size();
    return r;
  });
  state.counters["rows"] = static_cast<double>(rows);
}
#define GROUPED_BY(field)                                                                                      \
  BENCHMARK_CAPTURE(BM_CustomReport_GroupedBy, field##_Year, #field, false)->Unit(benchmark::kMillisecond)->UseRealTime(); \
  BENCHMARK_CAPTURE(BM_CustomReport_GroupedBy, field##_MidMonth, #field, true)->Unit(benchmark::kMillisecond)->UseRealTime()
GROUPED_BY(date);
GROUPED_BY(account_number);
GROUPED_BY(account_name);
GROUPED_BY(source_type);
GROUPED_BY(class);
GROUPED_BY(location);
GROUPED_BY(customer);
GROUPED_BY(vendor);
#undef GROUPED_BY

// The statements above that take a date, at the mid-month date too.
REPORT(AdjustedTrialBalance_MidMonth, rs::build_adjusted_trial_balance(db, "2024-06-14"));
REPORT(ProfitLoss_Cash_MidMonth, rs::load_cash_basis_pl(db, "2024-01-01", "2024-06-14"));
REPORT(BalanceSheet_Cash_MidMonth, rs::apply_cash_basis_adjustment(db, "2024-06-14"));
REPORT(CashFlow_MidMonth, rs::build_cash_flow_statement(db, "2024-01-01", "2024-06-14"));
REPORT(ComparativeBalanceSheet_4Years_MidMonth,
       comparative_report_service::build_comparative_balance_sheet(db, "2024-06-14", 4, "accrual"));
REPORT(ComparativeProfitLoss_Months_Accrual_MidMonth,
       comparative_report_service::build_comparative_pl(db, "2024-01-10", "2024-12-20", "months", "accrual", std::nullopt));
REPORT(ProfitLossByLocation_Cash_MidMonth,
       location_report_service::build_pl_by_location(db, "2024-01-01", "2024-06-14", true));
REPORT(ReceivableAging_MidMonth, rs::build_ar_aging(db, "2024-06-14"));
REPORT(DashboardStats_Accrual_2024, dashboard_service::compute_dashboard_stats(db, 2024, false));
// The dashboard's chart on a day of the books' last month, so that its twelve months hold lines;
// beside it the same twelve months read one at a time by the ledger's balances, each month's whole
// history read twice, as the chart read them before ("EachMonthAlone").
template <class F>
auto on_2024_12_15(F report) {
  namespace ch = std::chrono;
  velquorn::clock::set_fixed(ch::sys_days{ch::year{2024} / ch::December / 15} + ch::hours{12});
  auto r = report();
  velquorn::clock::set_fixed(std::nullopt);
  return r;
}
REPORT(DashboardChart_Accrual, on_2024_12_15([&] { return rs::build_dashboard_chart_data(db, false); }));
REPORT(DashboardChart_Cash, on_2024_12_15([&] { return rs::build_dashboard_chart_data(db, true); }));
Result<std::size_t> each_month_alone(db::Database& db) {
  namespace ch = std::chrono;
  auto c = db.lock();
  std::size_t accounts = 0;
  for (unsigned m = 1; m <= 12; ++m) {
    const ch::year_month month = ch::year{2024} / ch::month{m};
    auto sums = ledger_service::balances(c, ledger_service::DateSpan::between(
                                                dates::format(month / ch::day{1}), dates::format(ch::year_month_day{month / ch::last})));
    if (!sums) return fail(sums.error());
    accounts += sums->size();
  }
  return accounts;
}
REPORT(DashboardChart_Accrual_EachMonthAlone, each_month_alone(db));
// The same twelve months as the chart reads them now, together; the chart's own time above also
// holds its two agings of every open invoice and bill.
Result<std::size_t> months_together(db::Database& db) {
  namespace ch = std::chrono;
  std::vector<std::string> days;
  for (unsigned m = 1; m <= 12; ++m) {
    const ch::year_month month = ch::year{2024} / ch::month{m};
    days.push_back(dates::format(month / ch::day{1}));
    days.push_back(dates::format(ch::year_month_day{month / ch::last}));
  }
  std::vector<db::DaySpan> spans;
  for (std::size_t i = 0; i < days.size(); i += 2) spans.push_back({days[i], days[i + 1]});
  auto c = db.lock();
  auto sums = rs::detail::cents_of_spans(c, spans);
  if (!sums) return fail(sums.error());
  std::size_t accounts = 0;
  for (const auto& month : *sums) accounts += month.size();
  return accounts;
}
REPORT(DashboardChart_Accrual_MonthsTogether, months_together(db));

// Within 1.5x of the year's profit and loss on the same basis (ProfitLoss_*_Year above).
REPORT(TaxSummary_Accrual_Year, tax_summary_service::compute_tax_summary(db, "schedule_c", "2024-01-01", "2024-12-31", "accrual"));
REPORT(TaxSummary_Cash_Year, tax_summary_service::compute_tax_summary(db, "schedule_c", "2024-01-01", "2024-12-31", "cash"));
REPORT(TaxSummary_Accrual_MidMonth, tax_summary_service::compute_tax_summary(db, "schedule_c", "2024-01-01", "2024-06-14", "accrual"));

// A customer payment as recording one writes it: the payment row, the invoice's paid figure and
// the entry moving the money, on a day of the reported year.
int payments_made = 0;
void record_a_payment(db::Database& db) {
  const int n = ++payments_made;
  const std::string day = fmt::format("2024-{:02}-{:02}", 1 + n % 12, 1 + n % 28);
  const std::int64_t invoice = 1 + (n * 7919) % kInvoices;
  {
    auto c = db.lock();
    exec(c.raw(), fmt::format("INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({}, '{}', 1.25)",
                              invoice, day));
    exec(c.raw(), fmt::format("UPDATE invoices SET amount_paid = amount_paid + 1.25, balance_due = balance_due - 1.25 "
                              "WHERE id = {}", invoice));
  }
  models::JournalEntry e;
  e.entry_date = day;
  e.description = "Payment";
  e.source_type = "payment";
  e.source_id = n;
  e.is_posted = true;
  for (const auto& [account, debit, credit] : {std::tuple{"1010", 1.25, 0.0}, std::tuple{"1100", 0.0, 1.25}}) {
    models::JournalEntryLine l;
    auto c = db.lock();
    auto id = db::query_int64(c, "SELECT id FROM accounts WHERE account_number = ?1", std::string(account));
    require(id && *id, "an account of the payment");
    l.account_id = **id;
    l.debit_amount = debit;
    l.credit_amount = credit;
    l.line_order = static_cast<std::int32_t>(e.lines.size() + 1);
    e.lines.push_back(l);
  }
  require(ledger_service::post(db, std::move(e), {.system_number = true, .number_prefix = "PAY-"}).has_value(),
          "the payment's entry");
}

// The first cash report after a payment: what is kept brought up to date through the payment's
// marks ("Followed"), and as it was before it followed the writes, gathered again ("Regathered").
template <class F>
void after_a_payment(benchmark::State& state, bool regather, F report) {
  auto& db = books.get();
  require(report(db).has_value(), "the report failed");  // kept once
  for (auto _ : state) {
    state.PauseTiming();
    record_a_payment(db);
    if (regather) report_service::forget_kept_cash_basis();
    state.ResumeTiming();
    auto r = report(db);
    if (!r) std::fprintf(stderr, "%s\n", r.error().message.c_str());
    require(r.has_value(), "the report failed");
    benchmark::DoNotOptimize(r);
  }
}

#define AFTER_A_PAYMENT(name, ...)                                                                 \
  void BM_##name##_AfterPayment_Followed(benchmark::State& state) {                                \
    after_a_payment(state, false, [](db::Database& db) { return __VA_ARGS__; });                   \
  }                                                                                                \
  void BM_##name##_AfterPayment_Regathered(benchmark::State& state) {                              \
    after_a_payment(state, true, [](db::Database& db) { return __VA_ARGS__; });                    \
  }                                                                                                \
  BENCHMARK(BM_##name##_AfterPayment_Followed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20); \
  BENCHMARK(BM_##name##_AfterPayment_Regathered)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)

AFTER_A_PAYMENT(ProfitLoss_Cash_Year, rs::load_cash_basis_pl(db, "2024-01-01", "2024-12-31"));
AFTER_A_PAYMENT(ComparativeProfitLoss_Months_Cash,
                comparative_report_service::build_comparative_pl(db, "2024-01-01", "2024-12-31", "months", "cash",
                                                                 std::nullopt));
AFTER_A_PAYMENT(DashboardStats_Cash_2024, dashboard_service::compute_dashboard_stats(db, 2024, true));

// The first cash report after the company is opened: nothing kept in memory, a new connection
// to the same file, the file's days brought up to date as opening the company does (timed with
// the report), as a user opening the company sees it. CPU time is reported beside the wall time.
// The file's days are those a session before left: filled once (not timed), then a payment
// recorded, whose days the opening gathers again. `marks`: how many marks of entries the file
// holds besides (a long session's edits), spread over the books or on the latest days, or
// kWholeBooks for one mark of the whole books (past the bound, or an account renamed: every day
// gathered afresh and written); `old`: one mark more, of the books' first entry (an old month
// corrected in the same session), years before the latest days.
constexpr std::int64_t kWholeBooks = -1;
template <class F>
void after_opening(benchmark::State& state, std::int64_t marks, bool spread, bool old, F report) {
  auto& shared = books.get();
  require(report_service::file_cash_basis_days(shared).has_value(), "the file's days filled");
  { auto c = shared.lock(); exec(c.raw(), "PRAGMA wal_checkpoint(TRUNCATE)"); }
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const long before = status_kib("VmRSS:");
  for (auto _ : state) {
    state.PauseTiming();
    record_a_payment(shared);
    if (marks == kWholeBooks) {
      auto c = shared.lock();
      exec(c.raw(), fmt::format("INSERT OR IGNORE INTO perf_cash_marks (kind, key) VALUES ({}, 0)",
                                static_cast<std::int64_t>(db::CashMark::everything)));
    } else if (marks > 0) {
      auto c = shared.lock();
      exec(c.raw(), fmt::format("INSERT OR IGNORE INTO perf_cash_marks (kind, key) SELECT {}, id FROM journal_entries "
                                "WHERE id % {} = 0 ORDER BY entry_date DESC, id DESC LIMIT {}",
                                static_cast<std::int64_t>(db::CashMark::entry),
                                spread ? bench::kLedgerEntries / marks : 1, marks));
    }
    if (old) {
      auto c = shared.lock();
      exec(c.raw(), fmt::format("INSERT OR IGNORE INTO perf_cash_marks (kind, key) SELECT {}, id FROM journal_entries "
                                "ORDER BY entry_date, id LIMIT 1",
                                static_cast<std::int64_t>(db::CashMark::entry)));
    }
    report_service::forget_kept_cash_basis(report_service::CashBasisRestart::from_company_file);
    auto opened = db::Database::open(bench::scratch_dir() / "reports.db");
    require(opened.has_value(), "the company reopened");
    state.ResumeTiming();
    require(report_service::file_cash_basis_days(**opened).has_value(), "the file's days brought up to date");
    auto r = report(**opened);
    require(r.has_value(), "the report failed");
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    opened->reset();
    state.ResumeTiming();
  }
  const long peak = status_kib("VmHWM:");
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["grew_MiB"] = static_cast<double>(peak - before) / 1024.0;
  report_service::forget_kept_cash_basis();
}

// The same first report after an opening whose file's days were all let go (one mark of the whole
// books), as the program opens a company of this size: the days filed on a thread of their own
// beside the company's use (report_service::CashDaysFiling), the report asked at once and timed
// alone, reading what it needs from the books meanwhile. `filed_ms` is how long the filing took
// after the report was answered.
void BM_ProfitLoss_Cash_Year_AfterOpening_WholeBooksFiledBeside(benchmark::State& state) {
  auto& shared = books.get();
  require(report_service::file_cash_basis_days(shared).has_value(), "the file's days filled");
  double filed_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    record_a_payment(shared);
    {
      auto c = shared.lock();
      exec(c.raw(), fmt::format("INSERT OR IGNORE INTO perf_cash_marks (kind, key) VALUES ({}, 0)",
                                static_cast<std::int64_t>(db::CashMark::everything)));
    }
    report_service::forget_kept_cash_basis(report_service::CashBasisRestart::from_company_file);
    auto opened = db::Database::open(bench::scratch_dir() / "reports.db");
    require(opened.has_value(), "the company reopened");
    std::shared_ptr<db::Database> company(std::move(*opened));
    auto filing = std::make_unique<report_service::CashDaysFiling>(company, nullptr);
    state.ResumeTiming();
    auto r = rs::load_cash_basis_pl(*company, "2024-01-01", "2024-12-31");
    require(r.has_value(), "the report failed");
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    const auto waited = std::chrono::steady_clock::now();
    require(filing->filed().has_value(), "the days filed beside");
    filed_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - waited).count();
    filing.reset();
    company.reset();
    state.ResumeTiming();
  }
  state.counters["filed_ms"] = benchmark::Counter(filed_ms, benchmark::Counter::kAvgIterations);
  report_service::forget_kept_cash_basis();
}
BENCHMARK(BM_ProfitLoss_Cash_Year_AfterOpening_WholeBooksFiledBeside)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(5);

// The first cash report after another program (a bare SQLite connection) committed a change:
// with the company open, noticed as every command notices it (`notice_ms`: that look alone,
// which also rechecks the other kept tables) and the report asked; or at the next opening, the
// file's days brought up to date first as opening the company does. The change: `change` 0, a
// payment; 1, 2,000 entries on the year's last month (short of the marks' bound); 2, 6,000
// entries (past it: one mark of the whole books); 3, one of the file's triggers dropped before
// a payment (the days let go). Each iteration starts from the days filed and a report kept, with
// the previous change's entries taken away. `built_ms`: after the report, how long until the
// kept tables built beside the company's use stand again (the totals, the register's payees).
void BM_ProfitLoss_Cash_Year_AfterOutsideChange(benchmark::State& state) {
  const auto change = state.range(0);
  const bool reopen = state.range(1) != 0;
  auto& shared = books.get();
  const auto file = bench::scratch_dir() / "reports.db";
  const auto bare_write = [&](const std::string& sql) {
    sqlite3* bare = nullptr;
    require(sqlite3_open(file.c_str(), &bare) == SQLITE_OK, "a bare connection of the books");
    exec(bare, sql);
    sqlite3_close(bare);
  };
  std::int64_t cash = 0, receivable = 0;
  {
    auto c = shared.lock();
    cash = db::one_row(db::query_int64(c, "SELECT id FROM accounts WHERE account_number = '1010'")).value_or(0);
    receivable = db::one_row(db::query_int64(c, "SELECT id FROM accounts WHERE account_number = '1100'")).value_or(0);
  }
  require(cash && receivable, "the accounts of the outside entries");
  // A benchmark before may have left the next cash ledger to be gathered from the settlements:
  // the first report measured here would then gather its whole period whatever the change.
  report_service::forget_kept_cash_basis(report_service::CashBasisRestart::from_company_file);
  double notice_ms = 0, report_ms = 0, built_ms = 0;
  int made = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto c = shared.lock();
      exec(c.raw(), "DELETE FROM journal_entry_lines WHERE journal_entry_id IN (SELECT id FROM journal_entries "
                    "WHERE entry_number LIKE 'OUT-%'); DELETE FROM journal_entries WHERE entry_number LIKE 'OUT-%'");
    }
    require(report_service::file_cash_basis_days(shared).has_value(), "the file's days filed");
    db::notice_outside_writes(shared);
    require(rs::load_cash_basis_pl(shared, "2024-01-01", "2024-12-31").has_value(), "the report kept");
    ++made;
    const std::int64_t invoice = 1 + (made * 7919) % kInvoices;
    const std::string payment = fmt::format(
        "INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({0}, '2024-06-{1:02}', 1.25); "
        "UPDATE invoices SET amount_paid = amount_paid + 1.25, balance_due = balance_due - 1.25 WHERE id = {0};",
        invoice, 1 + made % 28);
    const auto entries = [&](int n) {
      return fmt::format(
          "BEGIN; WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {0}) "
          "INSERT INTO journal_entries (entry_number, entry_date, description, is_posted) "
          "SELECT 'OUT-' || i, date('2024-12-01', '+' || (i % 31) || ' days'), 'Cash sale elsewhere', 1 FROM k; "
          "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
          "SELECT id, {1}, 3.5, 0, 1 FROM journal_entries WHERE entry_number LIKE 'OUT-%'; "
          "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
          "SELECT id, {2}, 0, 3.5, 2 FROM journal_entries WHERE entry_number LIKE 'OUT-%'; COMMIT;",
          n, cash, receivable);
    };
    if (change == 0) bare_write(payment);
    else if (change == 1) bare_write(entries(2'000));
    else if (change == 2) bare_write(entries(6'000));
    else bare_write("DROP TRIGGER IF EXISTS perf_cash_marks_payments_insert; " + payment);
    std::shared_ptr<db::Database> opened;
    if (reopen) {
      report_service::forget_kept_cash_basis(report_service::CashBasisRestart::from_company_file);
      auto o = db::Database::open(file);
      require(o.has_value(), "the company reopened");
      opened = std::move(*o);
    }
    db::Database& company = reopen ? *opened : shared;
    state.ResumeTiming();
    const auto began = std::chrono::steady_clock::now();
    if (reopen) require(report_service::file_cash_basis_days(company).has_value(), "the file's days brought up to date");
    else db::notice_outside_writes(company);
    const auto noticed = std::chrono::steady_clock::now();
    auto r = rs::load_cash_basis_pl(company, "2024-01-01", "2024-12-31");
    require(r.has_value(), "the report failed");
    benchmark::DoNotOptimize(r);
    const auto reported = std::chrono::steady_clock::now();
    state.PauseTiming();
    // A change too large to be made good at once is built beside the company's use: how long
    // until the kept tables stand again, outside the measured time.
    require(db::wait_for_month_totals(company).has_value(), "the kept tables built beside");
    built_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - reported).count();
    notice_ms += std::chrono::duration<double, std::milli>(noticed - began).count();
    report_ms += std::chrono::duration<double, std::milli>(reported - noticed).count();
    opened.reset();
    state.ResumeTiming();
  }
  {
    auto c = shared.lock();
    exec(c.raw(), "DELETE FROM journal_entry_lines WHERE journal_entry_id IN (SELECT id FROM journal_entries "
                  "WHERE entry_number LIKE 'OUT-%'); DELETE FROM journal_entries WHERE entry_number LIKE 'OUT-%'");
  }
  require(report_service::file_cash_basis_days(shared).has_value(), "the file's days filed");
  state.counters["notice_ms"] = benchmark::Counter(notice_ms, benchmark::Counter::kAvgIterations);
  state.counters["report_ms"] = benchmark::Counter(report_ms, benchmark::Counter::kAvgIterations);
  state.counters["built_ms"] = benchmark::Counter(built_ms, benchmark::Counter::kAvgIterations);
  report_service::forget_kept_cash_basis();
}
BENCHMARK(BM_ProfitLoss_Cash_Year_AfterOutsideChange)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"change", "reopen"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(5);

// The notice's look after another program's commit, table by table: each kept table's own
// recheck timed alone (`<table>_ms`), after the same bare write each iteration; the tables built
// in steps looked at through their opening, as the notice looks at them (a build they start is
// waited for outside the measured time). The commit: (0) one payment, (1) 2,000 entries of two
// lines each in December, (2) a payment to each of 2,000 invoices, (3) to each of 12,500 (past
// the number of documents a notice makes good one by one).
void BM_Notice_AfterOutsideChange_ByTable(benchmark::State& state) {
  auto& shared = books.get();
  const auto file = bench::scratch_dir() / "reports.db";
  std::int64_t cash = 0, receivable = 0;
  {
    auto c = shared.lock();
    cash = db::one_row(db::query_int64(c, "SELECT id FROM accounts WHERE account_number = '1010'")).value_or(0);
    receivable = db::one_row(db::query_int64(c, "SELECT id FROM accounts WHERE account_number = '1100'")).value_or(0);
  }
  std::map<std::string, double> ms;
  int made = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++made;
    const std::int64_t invoice = 1 + (made * 6007) % kInvoices;
    {
      auto c = shared.lock();
      exec(c.raw(), "DELETE FROM journal_entry_lines WHERE journal_entry_id IN (SELECT id FROM journal_entries "
                    "WHERE entry_number LIKE 'OUT-%'); DELETE FROM journal_entries WHERE entry_number LIKE 'OUT-%'");
    }
    sqlite3* bare = nullptr;
    require(sqlite3_open(file.c_str(), &bare) == SQLITE_OK, "a bare connection of the books");
    if (state.range(0) == 0)
      exec(bare, fmt::format("INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({0}, '2024-03-{1:02}', "
                             "1.5); UPDATE invoices SET amount_paid = amount_paid + 1.5, balance_due = balance_due - 1.5 "
                             "WHERE id = {0};",
                             invoice, 1 + made % 28));
    else if (state.range(0) >= 2)
      exec(bare, fmt::format("BEGIN; INSERT INTO payments (invoice_id, payment_date, amount) SELECT id, "
                             "'2024-03-{1:02}', 0.25 FROM invoices WHERE id % {0} = {2}; UPDATE invoices SET "
                             "amount_paid = amount_paid + 0.25, balance_due = balance_due - 0.25 WHERE id % {0} = {2}; "
                             "COMMIT;",
                             state.range(0) == 2 ? kInvoices / 2'000 : 4, 1 + made % 28,
                             made % (state.range(0) == 2 ? kInvoices / 2'000 : 4)));
    else
      exec(bare, fmt::format(
                     "BEGIN; WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 2000) "
                     "INSERT INTO journal_entries (entry_number, entry_date, description, is_posted) "
                     "SELECT 'OUT-' || i, date('2024-12-01', '+' || (i % 31) || ' days'), 'Cash sale elsewhere', 1 FROM k; "
                     "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, "
                     "line_order) SELECT id, {0}, 3.5, 0, 1 FROM journal_entries WHERE entry_number LIKE 'OUT-%'; "
                     "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, "
                     "line_order) SELECT id, {1}, 0, 3.5, 2 FROM journal_entries WHERE entry_number LIKE 'OUT-%'; "
                     "COMMIT;",
                     cash, receivable));
    sqlite3_close(bare);
    state.ResumeTiming();
    for (const auto& t : db::program_kept_tables().all()) {
      db::KeptTables one;
      one.add(t);
      const auto began = std::chrono::steady_clock::now();
      if (t.open_in_steps) {
        require(db::reopen_kept_builds(shared, one).has_value(), "reopened");
      } else {
        auto c = shared.lock();
        require(db::recheck_kept_tables(c, one).has_value(), "rechecked");
      }
      ms[t.name] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    }
    state.PauseTiming();
    require(db::wait_for_month_totals(shared).has_value(), "nothing left building");
    db::notice_outside_writes(shared);
    state.ResumeTiming();
  }
  for (const auto& [name, total] : ms)
    state.counters[name + "_ms"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Notice_AfterOutsideChange_ByTable)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->ArgName("change")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// What any report reading a year's lines themselves costs at least, beside the one above: the
// year's lines summed by account through the entries' date index, on a bare connection of the
// books' file with nothing of the program's (no kept table, no function), warm. The cash basis
// reads more than this (each settlement's document and its lines), so a first cash report that
// reads the books meanwhile cannot come in under it.
void BM_Year_LinesSummed_BareFloor(benchmark::State& state) {
  auto& shared = books.get();
  { auto c = shared.lock(); exec(c.raw(), "PRAGMA wal_checkpoint(TRUNCATE)"); }
  sqlite3* bare = nullptr;
  require(sqlite3_open_v2((bench::scratch_dir() / "reports.db").c_str(), &bare, SQLITE_OPEN_READONLY, nullptr) ==
              SQLITE_OK,
          "a bare connection of the books");
  sqlite3_stmt* st = nullptr;
  require(sqlite3_prepare_v2(bare,
                             "SELECT jel.account_id, TOTAL(jel.debit_amount - jel.credit_amount) FROM journal_entries "
                             "je JOIN journal_entry_lines jel ON jel.journal_entry_id = je.id WHERE je.entry_date "
                             "BETWEEN '2024-01-01' AND '2024-12-31' GROUP BY jel.account_id",
                             -1, &st, nullptr) == SQLITE_OK,
          "the floor's statement");
  double sum = 0;
  for (auto _ : state) {
    while (sqlite3_step(st) == SQLITE_ROW) sum += sqlite3_column_double(st, 1);
    sqlite3_reset(st);
  }
  benchmark::DoNotOptimize(sum);
  sqlite3_finalize(st);
  sqlite3_close(bare);
}
BENCHMARK(BM_Year_LinesSummed_BareFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A first cash-basis figure on other books whose cash-basis days must be gathered whole
// (VELQUORN_BENCH_CASH_BOOKS, copied once into the scratch folder: bench_serve_memory's, written
// behind the program's back, a register posted after the ledger, no documents), gathered by
// several readers at once (`at_once` 1) or on the company's connection alone (0, as before
// readers gathered). `what`: 0, the year's cash P&L from the settlements (as after
// forget_kept_cash_basis); 1, the cash dashboard so; 2, the cash P&L after another program
// dropped one of the file's triggers and wrote a cash entry (the days filed before and a report
// kept; noticed as a command notices it, the notice timed with the report); 3, the same written
// before the company is opened again (the file's days filed as an opening files them, timed with
// the report). `first_ms`: the notice's or the filing's part. The kept tables stand before the timing; skipped without the books.
void BM_Cash_FirstOnOtherBooks(benchmark::State& state) {
  const char* from = std::getenv("VELQUORN_BENCH_CASH_BOOKS");
  if (!from || !*from) {
    state.SkipWithError("VELQUORN_BENCH_CASH_BOOKS names no books");
    return;
  }
  const auto what = state.range(0);
  const auto file = bench::scratch_dir() / "other-books.db";
  if (!std::filesystem::exists(file)) std::filesystem::copy_file(from, file);
  auto opened = db::Database::open(file);
  require(opened.has_value(), "the other books opened");
  std::shared_ptr<db::Database> db(std::move(*opened));
  require(db::wait_for_month_totals(*db).has_value(), "the other books' kept tables");
  rs::set_cash_gathered_at_once_from(state.range(1) != 0 ? 50'000 : std::numeric_limits<std::int64_t>::max());
  std::int64_t bank = 0, income = 0;
  {
    auto c = db->lock();
    bank = db::one_row(db::query_int64(c, "SELECT id FROM accounts WHERE account_type_id = 1 ORDER BY id LIMIT 1"))
               .value_or(0);
    income = db::one_row(db::query_int64(c, "SELECT a.id FROM accounts a JOIN account_types t ON t.id = "
                                            "a.account_type_id WHERE t.category = 'revenue' ORDER BY a.id LIMIT 1"))
                 .value_or(0);
  }
  require(bank && income, "a bank and an income account");
  static int made = 0;  // the entries written so far, in any run on the same copy
  double first_ms = 0;  // of the notice or the filing, before the report
  const auto pl = [](db::Database& d) { return rs::load_cash_basis_pl(d, "2024-01-01", "2024-12-31"); };
  for (auto _ : state) {
    state.PauseTiming();
    if (what >= 2) {
      if (auto filed = report_service::file_cash_basis_days(*db); !filed)
        std::fprintf(stderr, "%s\n", filed.error().to_string().c_str());
      require(pl(*db).has_value(), "the report kept");
      ++made;
      sqlite3* bare = nullptr;
      require(sqlite3_open(file.c_str(), &bare) == SQLITE_OK, "a bare connection of the books");
      // The kept tables built beside the company's use may be writing.
      sqlite3_busy_timeout(bare, db::kBusyTimeoutMs);
      exec(bare, fmt::format("DROP TRIGGER IF EXISTS perf_cash_marks_journal_entries_insert; BEGIN IMMEDIATE; "
                             "INSERT INTO journal_entries (entry_number, entry_date, description, is_posted) "
                             "VALUES ('OUT-{0}', '2024-06-{1:02}', 'Cash sale elsewhere', 1); "
                             "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, "
                             "credit_amount, line_order) VALUES (last_insert_rowid(), {2}, 3.5, 0, 1); "
                             "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, "
                             "credit_amount, line_order) SELECT id, {3}, 0, 3.5, 2 FROM journal_entries "
                             "WHERE entry_number = 'OUT-{0}'; COMMIT;",
                             made, 1 + made % 28, bank, income));
      sqlite3_close(bare);
    }
    if (what == 3) {
      report_service::forget_kept_cash_basis(report_service::CashBasisRestart::from_company_file);
      db.reset();
      auto again = db::Database::open(file);
      require(again.has_value(), "the other books opened again");
      db = std::move(*again);
      require(db::wait_for_month_totals(*db).has_value(), "the other books' kept tables");
    }
    if (what < 2) rs::forget_kept_cash_basis();
    state.ResumeTiming();
    const auto began = std::chrono::steady_clock::now();
    if (what == 2) db::notice_outside_writes(*db);
    if (what == 3) require(report_service::file_cash_basis_days(*db).has_value(), "the file's days filed");
    first_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    if (what == 1) {
      auto r = dashboard_service::compute_dashboard_stats(*db, 2024, true);
      require(r.has_value(), "the dashboard failed");
      benchmark::DoNotOptimize(r);
    } else {
      auto r = pl(*db);
      require(r.has_value(), "the report failed");
      benchmark::DoNotOptimize(r);
    }
  }
  state.counters["first_ms"] = benchmark::Counter(first_ms, benchmark::Counter::kAvgIterations);
  rs::set_cash_gathered_at_once_from(50'000);
  rs::forget_kept_cash_basis();
}
BENCHMARK(BM_Cash_FirstOnOtherBooks)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"what", "at_once"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

#define AFTER_OPENING(name, ...)                                                                   \
  void BM_##name##_AfterOpening(benchmark::State& state) {                                         \
    after_opening(state, 0, false, false, [](db::Database& db) { return __VA_ARGS__; });           \
  }                                                                                                \
  BENCHMARK(BM_##name##_AfterOpening)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(5)

// What an opening costs with more and more marks, up to just short of their bound, against one
// that gathers every day: where the two meet is where the marks are best given up for the
// whole books (the bound); the most marks and the whole books bound the first report after any
// opening. Marks of the latest days' entries name a few weeks, marks spread over the books
// nearly every day.
void BM_ProfitLoss_Cash_Year_AfterOpening(benchmark::State& state) {
  after_opening(state, state.range(0), state.range(1) != 0, state.range(2) != 0,
                [](db::Database& db) { return rs::load_cash_basis_pl(db, "2024-01-01", "2024-12-31"); });
}
BENCHMARK(BM_ProfitLoss_Cash_Year_AfterOpening)
    ->Args({0, 0, 0})
    ->Args({1'000, 0, 0})
    ->Args({2'500, 0, 0})
    ->Args({db::kFileCashMarksBound - 100, 0, 0})
    ->Args({db::kFileCashMarksBound - 100, 0, 1})
    ->Args({1'000, 1, 0})
    ->Args({2'500, 1, 0})
    ->Args({db::kFileCashMarksBound - 100, 1, 0})
    ->Args({kWholeBooks, 0, 0})
    ->ArgNames({"marks", "spread", "old"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(5);

AFTER_OPENING(ComparativeProfitLoss_Months_Cash,
              comparative_report_service::build_comparative_pl(db, "2024-01-01", "2024-12-31", "months", "cash",
                                                               std::nullopt));
AFTER_OPENING(DashboardStats_Cash_2024, dashboard_service::compute_dashboard_stats(db, 2024, true));

// Records payments with the connection's triggers named like `like`, or with them dropped and
// put back after by `put_back`.
template <class PutBack>
void record_payments(benchmark::State& state, std::string_view like, PutBack put_back) {
  auto& db = books.get();
  const bool with = state.range(0) != 0;
  if (!with) {
    auto c = db.lock();
    auto names = db::query_all(c, "SELECT name FROM temp.sqlite_master WHERE type = 'trigger' AND name LIKE ?1",
                               [](const db::Statement& s) { return s.get_text(0); }, like);
    require(names.has_value(), "the triggers' names");
    for (const auto& n : *names) exec(c.raw(), fmt::format("DROP TRIGGER temp.{}", n));
  }
  for (auto _ : state) record_a_payment(db);
  if (!with) {
    auto c = db.lock();
    require(put_back(c).has_value(), "the triggers put back");
  }
  state.counters["marked"] = with ? 1 : 0;
}

// What the marks add to recording a payment: with the connection's triggers, and without.
void BM_RecordPayment(benchmark::State& state) {
  record_payments(state, "cash_marks_%", [](db::Connection& c) {
    return db::install_kept_table(c, *db::program_kept_tables().find("cash_marks"));
  });
}
BENCHMARK(BM_RecordPayment)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(300);

// What keeping the documents' settled dates adds to it, the same way (putting them back makes the
// dates again).
void BM_RecordPayment_SettledDates(benchmark::State& state) {
  record_payments(state, "vq_settled_%", [](db::Connection& c) { return db::keep_settled_documents(c); });
}
BENCHMARK(BM_RecordPayment_SettledDates)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(300);

// The documents' settled dates made again from every document, payment and credit applied, as an
// opening does after another program wrote them (rolled back after each run).
void BM_SettledDates_Rebuild(benchmark::State& state) {
  auto& db = books.get();
  auto c = db.lock();
  for (auto _ : state) {
    exec(c.raw(), "BEGIN");
    require(db::rebuild_settled_documents(c).has_value(), "the settled dates");
    exec(c.raw(), "ROLLBACK");
  }
}
BENCHMARK(BM_SettledDates_Rebuild)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);

// The statements as the first read of a company just opened ("Cold"): a connection of its own to
// the same file, its page cache empty, so every page the report needs is read from the file again
// (the system's file cache is left as it is). The opening is outside the measured time; the pages
// read are counted per report as above.
template <class F>
void cold(benchmark::State& state, F report) {
  auto& shared = books.get();
  { auto c = shared.lock(); exec(c.raw(), "PRAGMA wal_checkpoint(TRUNCATE)"); }
  double read = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto opened = db::Database::open(bench::scratch_dir() / "reports.db");
    require(opened.has_value(), "the company reopened");
    require(db::wait_for_month_totals(**opened).has_value(), "the reopened company's totals");
    (void)pages_since(**opened);
    state.ResumeTiming();
    auto r = report(**opened);
    if (!r) std::fprintf(stderr, "%s\n", r.error().message.c_str());
    require(r.has_value(), "the report failed");
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    read += pages_since(**opened).first;
    opened->reset();
    state.ResumeTiming();
  }
  state.counters["pages_read"] = read / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
#define COLD(name, ...)                                                              \
  void BM_##name##_Cold(benchmark::State& state) {                                   \
    cold(state, [](db::Database& db) { return __VA_ARGS__; });                      \
  }                                                                                  \
  BENCHMARK(BM_##name##_Cold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)
COLD(TrialBalance_End, rs::build_trial_balance(db, "2024-12-31"));
COLD(TrialBalance_MidMonth, rs::build_trial_balance(db, "2024-06-14"));
COLD(AdjustedTrialBalance_End, rs::build_adjusted_trial_balance(db, "2024-12-31"));
COLD(ProfitLoss_Accrual_Year, rs::load_pl_account_totals(db, "2024-01-01", "2024-12-31"));
COLD(ProfitLoss_Accrual_MidMonth, rs::load_pl_account_totals(db, "2024-01-01", "2024-06-14"));
COLD(BalanceSheet_Accrual_End, rs::load_balance_sheet_accounts(db, "2024-12-31"));
COLD(BalanceSheet_Accrual_MidMonth, rs::load_balance_sheet_accounts(db, "2024-06-14"));
COLD(CashFlow_Year, rs::build_cash_flow_statement(db, "2024-01-01", "2024-12-31"));
COLD(ComparativeProfitLoss_Months_Accrual,
     comparative_report_service::build_comparative_pl(db, "2024-01-01", "2024-12-31", "months", "accrual", std::nullopt));
COLD(ComparativeProfitLoss_Months_Accrual_MidMonth,
     comparative_report_service::build_comparative_pl(db, "2024-01-10", "2024-12-20", "months", "accrual", std::nullopt));
COLD(ComparativeBalanceSheet_4Years,
     comparative_report_service::build_comparative_balance_sheet(db, "2024-12-31", 4, "accrual"));
COLD(ProfitLossByLocation_Accrual_Year,
     location_report_service::build_pl_by_location(db, "2024-01-01", "2024-12-31", false));
COLD(ProfitLossByLocation_Accrual_MidMonth,
     location_report_service::build_pl_by_location(db, "2024-01-01", "2024-06-14", false));
COLD(ComparativeProfitLoss_Months_Accrual_OneClass,
     comparative_report_service::build_comparative_pl(db, "2024-01-01", "2024-12-31", "months", "accrual", 2));
COLD(CustomReport_ByClassLocation_Year, custom_report_service::run_report_query(
                                            db, grouped({"class", "location"}, "2024-01-01", "2024-12-31")));
COLD(CustomReport_ByAccount_MidMonth, custom_report_service::run_report_query(
                                          db, grouped({"account_name"}, "2024-01-01", "2024-06-14")));
COLD(DashboardChart_Accrual, on_2024_12_15([&] { return rs::build_dashboard_chart_data(db, false); }));
#undef COLD

}  // namespace
