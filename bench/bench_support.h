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
#include <vector>

#include <fmt/format.h>

#include "common/dates.h"
#include "db/database.h"
#include "models/ledger/journal_entry.h"

namespace velquorn::bench {

// The seed of every generated data set, so that each run measures the same rows.
inline constexpr std::uint64_t kSeed = 20240615;

// A private folder below the system's temporary folder, created on first use and removed with
// everything in it when the program exits.
const std::filesystem::path& scratch_dir();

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

 private:
  Loader load_;
  std::unique_ptr<db::Database> db_;
};

// Reports `count` things of a kind that the run did, as a total ("<kind>") and as a rate
// ("<kind>/s") over the measured time.
void report_count(benchmark::State& state, const std::string& kind, double count);


// --- the ledger benchmark's books ---------------------------------------------------------
// 250,000 journal entries (about 1,000,000 lines) over 200 accounts and 2022-2024. Other
// benchmarks that need large books measure against these same rows.
inline constexpr int kLedgerEntries = 250'000;
inline constexpr int kLedgerAccounts = 200;

// Tops the seeded chart up to kLedgerAccounts with accounts of every category; returns all ids.
std::vector<std::int64_t> make_chart(db::Database& db);

// Entry i of the generated books: deterministic, dated in order across 2022-2024, two to six
// lines in whole cents that balance exactly. Both loads write exactly these rows.
class LedgerGenerator {
 public:
  explicit LedgerGenerator(std::vector<std::int64_t> accounts) : accounts_(std::move(accounts)), rng_(kSeed) {}

  models::JournalEntry next(int i) {
    using namespace std::chrono;
    static const sys_days first{year{2022} / January / 1};
    const int day = static_cast<int>(static_cast<long long>(i) * 1096 / kLedgerEntries);
    models::JournalEntry e;
    e.entry_number = fmt::format("GEN-{:06}", i);
    e.entry_date = dates::format(year_month_day{first + days{day}});
    e.description = "Generated entry";
    e.is_posted = true;
    const int lines = 2 + static_cast<int>(rng_() % 5);
    const int debits = lines / 2;
    std::int64_t total = 0;
    std::int32_t order = 0;
    for (int k = 0; k < debits; ++k) {
      const std::int64_t cents = 100 + static_cast<std::int64_t>(rng_() % 500'000);
      total += cents;
      e.lines.push_back(line(cents, 0, ++order));
    }
    std::int64_t left = total;
    for (int k = debits; k < lines; ++k) {
      const bool last = k == lines - 1;
      const std::int64_t cents = last ? left : left / (lines - k);
      left -= cents;
      e.lines.push_back(line(0, cents, ++order));
    }
    return e;
  }

 private:
  models::JournalEntryLine line(std::int64_t debit_cents, std::int64_t credit_cents, std::int32_t order) {
    models::JournalEntryLine l;
    l.account_id = accounts_[rng_() % accounts_.size()];
    l.debit_amount = static_cast<double>(debit_cents) / 100.0;
    l.credit_amount = static_cast<double>(credit_cents) / 100.0;
    l.line_order = order;
    return l;
  }
  std::vector<std::int64_t> accounts_;
  std::mt19937_64 rng_;
};

struct Loaded {
  std::unique_ptr<db::Database> db;
  long long lines = 0;
};

// Loads the generated books through the posting core in one transaction.
Loaded load_through_core(const char* name);

}  // namespace velquorn::bench
