#pragma once
// What the benchmarks share: a scratch folder removed at exit, company files opened in it, a
// check that stops the run with a message, and the large company each program builds once and
// measures many times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "common/dates.h"
#include "db/database.h"
#include "models/ledger/journal_entry.h"
#include "models/sales/invoice.h"

namespace velquorn::bench {

// The seed of every generated data set, so that each run measures the same rows.
inline constexpr std::uint64_t kSeed = 20240615;

// A private folder below the system's temporary folder, created on first use and removed with
// everything in it when the program exits.
const std::filesystem::path& scratch_dir();

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); 0 when it is not there.
long status_kib(const char* field);

// Bank statements as banks write them, of `lines` lines drawn from the seed: an SGML OFX file
// (leaf tags left open, CRLF line ends) and a CSV export (quoted descriptions and withdrawals,
// a serial number in each description so that no line repeats another).
std::string bank_ofx_text(int lines);
std::string bank_csv_text(int lines);

// Stops the run with "<program>: <what>" when `ok` is false: a benchmark over failed set-up
// would measure nothing.
void require(bool ok, const char* what);

// A new company file of that name in the scratch folder, migrated to the current schema.
std::unique_ptr<db::Database> open_company(const char* name);

// The generated company a program's reading benchmarks share: built by `load` on first use,
// or taken over from a loading benchmark that has just built it, and kept until exit.
class SharedCompany {
 public:
  using Loader = std::function<std::unique_ptr<db::Database>()>;
  explicit SharedCompany(Loader load);

  db::Database& get();
  // Takes over what a loading benchmark built, outside the measured time (closing the company
  // it replaces is not part of the load either).
  void keep(benchmark::State& state, std::unique_ptr<db::Database> db);
  // The same while the caller has the timing paused already; answers the company kept.
  db::Database& replace(std::unique_ptr<db::Database> db);

 private:
  Loader load_;
  std::unique_ptr<db::Database> db_;
};

// Reports `count` things of a kind that the run did, as a total ("<kind>") and as a rate
// ("<kind>/s") over the measured time.
void report_count(benchmark::State& state, const std::string& kind, double count);

// The generated ledger the ledger and report benchmarks read: the seeded chart topped up to
// `accounts` accounts of every category (all ids answered), and entry i of `entries` entries
// dated in order across 2022-2024, two to six lines in whole cents that balance exactly.
std::vector<std::int64_t> generated_chart(db::Database& db, int accounts);
class LedgerGenerator {
 public:
  LedgerGenerator(std::vector<std::int64_t> accounts, int entries);
  models::JournalEntry next(int i);

 private:
  models::JournalEntryLine line(std::int64_t debit_cents, std::int64_t credit_cents, std::int32_t order);
  std::vector<std::int64_t> accounts_;
  int entries_;
  std::mt19937_64 rng_;
};
// Those entries written with bare prepared statements in one transaction (no checks), with the
// accounts' running balances; answers the number of lines.
long long load_ledger_bare(db::Database& db, int accounts, int entries);

// The ledger benchmark's books: 250,000 entries (about 1,000,000 lines) over 200 accounts, or as
// many entries as VELQUORN_BENCH_ENTRIES says (the same three years, denser), to see how each
// reading scales with the books.
int ledger_entries_from_environment();
inline const int kLedgerEntries = ledger_entries_from_environment();
inline constexpr int kLedgerAccounts = 200;

struct Loaded {
  std::unique_ptr<db::Database> db;
  long long lines = 0;
};
// The ledger benchmark's books loaded through the posting core in one transaction: every check
// of the core runs for every entry.
Loaded load_through_core(const char* name);

// The invoice benchmarks' books: 20,000 customers on 30-day terms and 100,000 invoices of two
// lines dated across 2024 in mixed statuses, written through create_invoice in one transaction.
inline constexpr int kInvoiceCustomers = 20'000;
inline constexpr int kInvoiceCount = 100'000;
// Invoice i of those books, for customer 1..kInvoiceCustomers drawn from `rng`.
models::Invoice generated_invoice(std::mt19937_64& rng, int i);
std::unique_ptr<db::Database> load_invoice_books(const char* name);

// A register of `lines` checks and deposits over 2022-2024 (400 payees, one in three a deposit) on
// the bank account `bank_account`, kept on ledger account `ledger`, each entry's other side on
// `income` (deposits) or `expense` (checks): set-based statements under entry numbers `prefix`
// followed by seven digits, on a connection whose transaction the caller holds. Month totals are
// the caller's to build.
struct RegisterAccounts {
  std::int64_t bank_account = 0;
  std::int64_t ledger = 0;
  std::int64_t income = 0;
  std::int64_t expense = 0;
};
void write_register_lines(db::Connection& c, const RegisterAccounts& accounts, int lines, std::string_view prefix);

// Wall and this thread's CPU time of one call, in ms, for the benchmarks that measure two things
// round by round in one run (so that both meet the same load), and the median of the rounds.
struct Span {
  double wall_ms = 0;
  double cpu_ms = 0;
};
double thread_cpu_ms();
template <class F>
Span measured(F&& run) {
  const auto wall0 = std::chrono::steady_clock::now();
  const double cpu0 = thread_cpu_ms();
  run();
  return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count(),
          thread_cpu_ms() - cpu0};
}
double median(std::vector<double> values);

}  // namespace velquorn::bench
