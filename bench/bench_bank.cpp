// Bank statements: reading a 50,000-line OFX file and a 50,000-row CSV file, importing their
// lines against the bare-SQLite floor (the same rows, one prepared insert, one transaction), and
// importing the same files again into an account that already holds 200,000 lines, where every
// line is a duplicate: 10,000 and 50,000 lines at a time, to show that the duplicate test stays a
// lookup per line however large the account is.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "db/database.h"
#include "services/banking/bank_import.h"

using namespace velquorn;

namespace {

constexpr int kFileLines = 50'000;
constexpr int kAccountLines = 200'000;

using bench::require;

const std::string& ofx_file() {
  static const std::string text = bench::bank_ofx_text(kFileLines);
  return text;
}

const std::string& csv_file() {
  static const std::string text = bench::bank_csv_text(kFileLines);
  return text;
}

const std::vector<models::ParsedTransaction>& ofx_lines() {
  static const auto lines = bank_import::parse_bank_statement(ofx_file(), "bench.qfx").transactions;
  return lines;
}
const std::vector<models::ParsedTransaction>& csv_lines() {
  static const auto lines = bank_import::parse_bank_statement(csv_file(), "bench.csv").transactions;
  return lines;
}

// A company with one bank account on the checking ledger account; answers the account's id.
std::int64_t add_bank_account(db::Database& db) {
  auto c = db.lock();
  require(c.exec("INSERT INTO bank_accounts (name, account_type, ledger_account_id) VALUES "
                 "('Operating', 'checking', (SELECT id FROM accounts WHERE account_number = "
                 "'1010'))")
              .has_value(),
          "bank account");
  return c.last_insert_rowid();
}

void run_parse(benchmark::State& state, const std::string& content, const char* name) {
  std::size_t lines = 0;
  for (auto _ : state) {
    auto statement = bank_import::parse_bank_statement(content, name);
    lines = statement.transactions.size();
    benchmark::DoNotOptimize(statement.transactions.data());
  }
  require(lines == kFileLines, "every line read");
  state.counters["MB"] = static_cast<double>(content.size()) / 1e6;
  bench::report_count(state, "lines", static_cast<double>(lines) * state.iterations());
}

void BM_ParseOfx50k(benchmark::State& state) { run_parse(state, ofx_file(), "bench.qfx"); }
void BM_ParseCsv50k(benchmark::State& state) { run_parse(state, csv_file(), "bench.csv"); }

// A fresh company per iteration, made outside the measured time.
void run_import(benchmark::State& state, const std::vector<models::ParsedTransaction>& lines) {
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto db = bench::open_company(fmt::format("import-{}.db", round++).c_str());
    const auto account = add_bank_account(*db);
    state.ResumeTiming();
    auto result = bank_import::import_parsed_transactions(*db, account, lines);
    require(result.has_value() && result->imported == kFileLines, "every line imported");
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  bench::report_count(state, "lines", static_cast<double>(lines.size()) * state.iterations());
}

void BM_ImportOfx50k(benchmark::State& state) { run_import(state, ofx_lines()); }
void BM_ImportCsv50k(benchmark::State& state) { run_import(state, csv_lines()); }

// The floor: the same rows through one prepared insert in one transaction, with no duplicate
// test, no batch id and no account stamp.
void BM_BareSqliteFloor50k(benchmark::State& state) {
  const auto& lines = ofx_lines();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto db = bench::open_company(fmt::format("floor-{}.db", round++).c_str());
    const auto account = add_bank_account(*db);
    state.ResumeTiming();
    {
      auto c = db->lock();
      auto tx = db::Transaction::begin(c, "BEGIN IMMEDIATE");
      require(tx.has_value(), "begin");
      for (const auto& line : lines) {
        auto st = c.prepare(
            "INSERT INTO bank_transactions (bank_account_id, transaction_id, transaction_date, "
            "description, original_description, amount, transaction_type, check_number, memo, "
            "reconciliation_status, import_batch_id) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'unreconciled', ?10)");
        require(st.has_value(), "prepare");
        st->bind_all(account, line.transaction_id, line.date, line.description, line.description,
                     line.amount, line.transaction_type, line.check_number, line.memo,
                     "00000000-0000-4000-8000-000000000000");
        require(st->run().has_value(), "insert");
      }
      require(tx->commit().has_value(), "commit");
    }
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  bench::report_count(state, "lines", static_cast<double>(lines.size()) * state.iterations());
}

// One account of 200,000 lines: both files' lines and generated others. Nothing is written to it
// by the measured imports, since every line they bring is on file.
struct FullAccount {
  std::unique_ptr<db::Database> db;
  std::int64_t account = 0;
};
FullAccount& full_account() {
  static FullAccount full = [] {
    FullAccount f;
    f.db = bench::open_company("full-account.db");
    f.account = add_bank_account(*f.db);
    require(bank_import::import_parsed_transactions(*f.db, f.account, ofx_lines()).has_value(),
            "ofx lines");
    require(bank_import::import_parsed_transactions(*f.db, f.account, csv_lines()).has_value(),
            "csv lines");
    std::vector<models::ParsedTransaction> others;
    const int rest = kAccountLines - 2 * kFileLines;
    for (int i = 0; i < rest; ++i)
      others.push_back({i % 2 ? std::optional<std::string>(fmt::format("OTHER{:08}", i)) : std::nullopt,
                        fmt::format("2019-{:02}-{:02}", 1 + i % 12, 1 + i % 28),
                        fmt::format("Earlier line {}", i), -1.0 - i % 500, std::nullopt,
                        std::nullopt, std::nullopt});
    auto r = bank_import::import_parsed_transactions(*f.db, f.account, others);
    require(r.has_value() && r->imported == rest, "other lines");
    return f;
  }();
  return full;
}

void run_reimport(benchmark::State& state, const std::vector<models::ParsedTransaction>& lines) {
  auto& full = full_account();
  const std::vector<models::ParsedTransaction> part(lines.begin(),
                                                     lines.begin() + state.range(0));
  for (auto _ : state) {
    auto result = bank_import::import_parsed_transactions(*full.db, full.account, part);
    require(result.has_value() && result->duplicates_skipped == state.range(0) &&
                result->imported == 0,
            "every line a duplicate");
  }
  bench::report_count(state, "lines", static_cast<double>(part.size()) * state.iterations());
}

// Lines with the bank's id (by id) and CSV lines (by date, amount and description).
void BM_ReimportOfxDuplicates(benchmark::State& state) { run_reimport(state, ofx_lines()); }
void BM_ReimportCsvDuplicates(benchmark::State& state) { run_reimport(state, csv_lines()); }

}  // namespace

BENCHMARK(BM_ParseOfx50k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseCsv50k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportOfx50k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportCsv50k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareSqliteFloor50k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReimportOfxDuplicates)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReimportCsvDuplicates)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);
