// Refreshing a budget's actual amounts on the ledger benchmark's books (250,000 entries, about
// 1,000,000 lines over 200 accounts and three years), against the one grouped query that gives
// the same figures straight from the lines: a budget of 500 lines, most over the budget's own
// year or a quarter of it, some over a span that starts and ends mid-month, and a tenth of them
// narrowed to a class. The refresh reads, stores the 500 figures and the totals, and commits.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/month_balances.h"
#include "models/reports/budget.h"
#include "services/reports/budget_service.h"

using namespace velquorn;

namespace {

constexpr int kItems = 500;

using bench::require;

struct BudgetBooks {
  std::unique_ptr<db::Database> db;
  std::int64_t budget_id = 0;
};

// The books, a class on every seventh line, and the budget with its lines.
BudgetBooks make_books() {
  BudgetBooks out{bench::open_company("budgets.db")};
  bench::load_ledger_bare(*out.db, bench::kLedgerAccounts, bench::kLedgerEntries);
  auto& db = *out.db;
  {
    auto c = db.lock();
    require(db::execute(c, "INSERT INTO classes (name) VALUES ('Programs')").has_value(), "class");
    require(db::execute(c, "UPDATE journal_entry_lines SET class_id = 1 WHERE id % 7 = 0").has_value(),
            "tag lines");
    // The bare load writes lines only; the posting core would have kept the months with them.
    require(db::rebuild_month_balances(c).has_value(), "balances by month");
  }
  models::Budget budget;
  budget.name = "Operations";
  budget.fiscal_year = 2023;
  budget.start_date = "2023-01-01";
  budget.end_date = "2023-12-31";
  budget.budget_type = "annual";
  budget.status = "active";
  auto id = budget_service::create_budget(db, budget);
  require(id.has_value(), "budget");
  out.budget_id = *id;

  std::vector<std::int64_t> accounts;
  {
    auto c = db.lock();
    auto read = db::query_all(c, "SELECT id FROM accounts ORDER BY id",
                              [](const db::Statement& st) { return st.get_int64(0); });
    require(read.has_value(), "accounts");
    accounts = std::move(*read);
  }
  const std::pair<const char*, const char*> periods[] = {
      {"2023-01-01", "2023-12-31"}, {"2023-01-01", "2023-03-31"}, {"2023-04-01", "2023-06-30"},
      {"2023-07-01", "2023-09-30"}, {"2023-10-01", "2023-12-31"}, {"2023-02-15", "2023-08-14"}};
  for (int i = 0; i < kItems; ++i) {
    models::BudgetItem item;
    item.budget_id = out.budget_id;
    item.account_id = accounts[static_cast<std::size_t>(i) % accounts.size()];
    if (i % 10 == 9) item.class_id = 1;
    const auto& [start, end] = periods[static_cast<std::size_t>(i) % std::size(periods)];
    item.period_start = start;
    item.period_end = end;
    item.budgeted_amount = 1000 + i;
    require(budget_service::insert_budget_item(db, item).has_value(), "line");
  }
  return out;
}

BudgetBooks& books() {
  static BudgetBooks b = make_books();
  return b;
}

// Each line's debits and credits in cents over its own period, class and account, summed from
// the posted lines in one statement; a line without any is not in the answer and reads as 0.
// The joins are ordered (CROSS JOIN) from the budget's lines to each account's own lines: left to
// itself the planner walks every entry of each line's period by date instead.
constexpr const char* kGrouped =
    "SELECT bi.id, a_t.normal_balance, SUM(vq_cents(jel.debit_amount)), "
    "SUM(vq_cents(jel.credit_amount)) FROM budget_items bi "
    "JOIN accounts a ON a.id = bi.account_id LEFT JOIN account_types a_t ON a_t.id = a.account_type_id "
    "CROSS JOIN journal_entry_lines jel CROSS JOIN journal_entries je "
    "WHERE bi.budget_id = ?1 AND jel.account_id = bi.account_id AND je.id = jel.journal_entry_id "
    "AND je.is_posted = 1 AND je.entry_date >= bi.period_start "
    "AND je.entry_date <= bi.period_end AND (bi.class_id IS NULL OR jel.class_id = bi.class_id) "
    "AND (bi.location_id IS NULL OR jel.location_id = bi.location_id) GROUP BY bi.id";

std::map<std::int64_t, double> grouped_figures(db::Database& db, std::int64_t budget) {
  auto c = db.lock();
  auto rows = db::query_all(
      c, kGrouped,
      [](const db::Statement& st) -> Result<std::pair<std::int64_t, double>> {
        auto id = st.get_int64(0);
        auto side = st.get_opt_text(1);
        auto debit = st.get_int64(2);
        auto credit = st.get_int64(3);
        if (!id || !side || !debit || !credit) return fail(AppError::database("row"));
        const std::int64_t net = (!*side || **side == "debit") ? *debit - *credit : *credit - *debit;
        return std::pair{*id, static_cast<double>(net) / 100.0};
      },
      budget);
  require(rows.has_value(), "grouped query");
  return {rows->begin(), rows->end()};
}

// The figures the refresh stored agree with the grouped query's, line by line.
void check_same_figures(db::Database& db, std::int64_t budget) {
  const auto expected = grouped_figures(db, budget);
  auto c = db.lock();
  auto stored = db::query_all(
      c, "SELECT id, actual_amount FROM budget_items WHERE budget_id = ?1 ORDER BY id",
      [](const db::Statement& st) -> Result<std::pair<std::int64_t, double>> {
        auto id = st.get_int64(0);
        auto actual = st.get_real(1);
        if (!id || !actual) return fail(AppError::database("row"));
        return std::pair{*id, *actual};
      },
      budget);
  require(stored.has_value() && stored->size() == kItems, "stored figures");
  for (const auto& [id, actual] : *stored) {
    const auto it = expected.find(id);
    const double want = it == expected.end() ? 0.0 : it->second;
    require(std::abs(actual - want) < 0.005, "the refresh and the grouped query disagree");
  }
}

void BM_RefreshBudgetActuals_500Lines(benchmark::State& state) {
  auto& b = books();
  for (auto _ : state) {
    require(budget_service::refresh_budget_item_actuals(*b.db, b.budget_id).has_value(), "refresh");
  }
  // After the timed loop: the figures stored are those of the grouped query.
  check_same_figures(*b.db, b.budget_id);
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_RefreshBudgetActuals_500Lines)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneGroupedQuery_500Lines(benchmark::State& state) {
  auto& b = books();
  for (auto _ : state) {
    auto figures = grouped_figures(*b.db, b.budget_id);
    benchmark::DoNotOptimize(figures.size());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_OneGroupedQuery_500Lines)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
