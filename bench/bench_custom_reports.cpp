// A custom report against the ledger benchmark's books (250,000 entries, about 1,000,000 lines
// over 2022-2024): "transactions" grouped by account with the year's debit and credit sums, run
// through the custom report runner, beside the same statement written by hand and read with
// bare SQLite calls. The runner builds its statement from the catalogue, so the two differ only by
// the catalogue's unused joins (which SQLite leaves out) and by the runner's conversion of cells.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "db/month_balances.h"
#include "services/reports/custom_report_service.h"
#include "services/reports/report_definition.h"

using namespace velquorn;

namespace {

using bench::require;

bench::SharedCompany books([] {
  auto db = bench::open_company("custom_reports.db");
  bench::load_ledger_bare(*db, bench::kLedgerAccounts, bench::kLedgerEntries);
  // The bare load writes lines only; the runner's plan over month totals would read them empty.
  {
    auto c = db->lock();
    require(db::rebuild_month_balances(c).has_value(), "balances by month");
    // A copy of the books for the peers' timings (bench/ledger_peers.sh), when one is asked for.
    if (const char* keep = std::getenv("VELQUORN_BENCH_BOOKS_COPY"); keep && *keep) {
      require(std::string_view(keep).find('\'') == std::string_view::npos, "a copy's path without quotes");
      std::filesystem::remove(keep);
      require(c.exec(fmt::format("VACUUM INTO '{}'", keep)).has_value(), "the copy of the books");
    }
  }
  return db;
});

report_definition::ReportQuery by_account(const char* start, const char* end) {
  report_definition::ReportQuery q;
  q.data_source = "transactions";
  q.group_by = {"account_name"};
  q.aggregates = {{"debit", report_definition::AggregateFunc::sum},
                  {"credit", report_definition::AggregateFunc::sum}};
  q.start_date = start;
  q.end_date = end;
  return q;
}

void BM_CustomReport_TransactionsByAccount_Year(benchmark::State& state) {
  auto& db = books.get();
  const auto q = by_account("2024-01-01", "2024-12-31");
  std::size_t rows = 0;
  for (auto _ : state) {
    auto r = custom_report_service::run_report_query(db, q);
    require(r.has_value(), "the custom report failed");
    rows = r->rows.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_CustomReport_TransactionsByAccount_Year)->Unit(benchmark::kMillisecond)->UseRealTime();

// The statement as a person would write it for this report, with only the joins it needs.
void BM_HandWritten_TransactionsByAccount_Year(benchmark::State& state) {
  auto& db = books.get();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto c = db.lock();
    sqlite3_stmt* st = nullptr;
    require(sqlite3_prepare_v2(c.raw(),
                               "SELECT a.name, COALESCE(SUM(l.debit_amount), 0), "
                               "COALESCE(SUM(l.credit_amount), 0) FROM journal_entry_lines l "
                               "JOIN journal_entries je ON je.id = l.journal_entry_id "
                               "JOIN accounts a ON a.id = l.account_id WHERE je.is_posted = 1 "
                               "AND je.entry_date >= ?1 AND je.entry_date <= ?2 GROUP BY a.name",
                               -1, &st, nullptr) == SQLITE_OK,
            "prepare");
    sqlite3_bind_text(st, 1, "2024-01-01", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, "2024-12-31", -1, SQLITE_STATIC);
    struct Row {
      std::string name;
      double debit;
      double credit;
    };
    std::vector<Row> out;
    while (sqlite3_step(st) == SQLITE_ROW)
      out.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                     sqlite3_column_double(st, 1), sqlite3_column_double(st, 2)});
    sqlite3_finalize(st);
    rows = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_HandWritten_TransactionsByAccount_Year)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
