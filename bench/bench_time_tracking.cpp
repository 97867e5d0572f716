// Projects and their time on a large generated company: 1,000 projects over 200 customers with
// 500,000 time entries (a quarter without a rate of their own, a third billed). The project list
// with its totals, whole and one page, and one page of time entries with the totals of every
// entry the filter selects, unfiltered and for one project's unbilled time.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include <fmt/format.h>

#include "bench_support.h"
#include "db/database.h"
#include "db/execute.h"
#include "models/time/time_tracking.h"
#include "services/time/project_service.h"
#include "services/time/time_entry_service.h"

using namespace velquorn;

namespace {

constexpr int kCustomers = 200;
constexpr int kProjects = 1'000;
constexpr int kEntries = 500'000;

using bench::require;

bench::SharedCompany shared_company([] {
  auto db = bench::open_company("time_tracking.db");
  std::mt19937_64 rng(bench::kSeed);
  auto c = db->lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  require(tx.has_value(), "begin");
  for (int i = 0; i < kCustomers; ++i) {
    auto st = c.prepare("INSERT INTO customers (company_name) VALUES (?1)");
    require(st && st->bind_all(fmt::format("Customer {:03}", i)).run().has_value(), "customer");
  }
  for (int i = 0; i < kProjects; ++i) {
    models::Project p;
    p.name = fmt::format("Project {:04}", (i * 7919) % kProjects);
    p.customer_id = 1 + i % kCustomers;
    if (i % 5) p.hourly_rate = 50 + i % 100;
    p.status = i % 10 ? models::ProjectStatus::Active : models::ProjectStatus::Completed;
    require(project_service::insert_project(*db, p).has_value(), "project");
  }
  for (int i = 0; i < kEntries; ++i) {
    auto st = c.prepare(
        "INSERT INTO time_entries (project_id, customer_id, entry_date, duration_minutes, "
        "is_billable, is_billed, hourly_rate) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    require(st.has_value(), "prepare entry");
    const auto project = static_cast<std::int64_t>(1 + rng() % kProjects);
    const auto date = fmt::format("2024-{:02}-{:02}", 1 + rng() % 12, 1 + rng() % 28);
    const std::optional<double> rate =
        rng() % 4 ? std::optional<double>(40 + rng() % 80) : std::nullopt;
    auto r = st->bind_all(project, 1 + project % kCustomers, date, static_cast<std::int64_t>(5 + rng() % 235),
                          rng() % 10 != 0, rng() % 3 == 0, rate)
                 .run();
    require(r.has_value(), "insert entry");
  }
  require(tx->commit().has_value(), "commit");
  require(db::execute(c, "ANALYZE").has_value(), "analyze");
  return db;
});

db::Database& company() { return shared_company.get(); }

void run_projects(benchmark::State& state, const models::ProjectFilter& filter) {
  auto& db = company();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto list = project_service::query_projects(db, filter);
    require(list.has_value(), "project list failed");
    rows = list->size();
    benchmark::DoNotOptimize(list->data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_ProjectListWhole(benchmark::State& state) { run_projects(state, {}); }

void BM_ProjectListActivePage(benchmark::State& state) {
  run_projects(state, {.customer_id = std::nullopt, .status = "active", .search = std::nullopt,
                       .page = 3, .per_page = 20});
}

// One page as the entries screen asks for it: the list and the totals over the same filter.
void run_entries(benchmark::State& state, models::TimeEntryFilter filter) {
  auto& db = company();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto list = time_entry_service::query_time_entries(db, filter);
    require(list.has_value(), "entry list failed");
    auto totals = time_entry_service::query_time_entry_totals(db, filter);
    require(totals.has_value(), "entry totals failed");
    rows = list->size();
    benchmark::DoNotOptimize(list->data());
    benchmark::DoNotOptimize(totals->total_amount);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_TimeEntryPageWithTotals(benchmark::State& state) {
  run_entries(state, {.per_page = 100});
}

void BM_TimeEntryDeepPageWithTotals(benchmark::State& state) {
  run_entries(state, {.page = 2'000, .per_page = 100});
}

void BM_ProjectUnbilledPageWithTotals(benchmark::State& state) {
  run_entries(state, {.project_id = 17, .is_billable = true, .is_billed = false, .per_page = 100});
}

}  // namespace

BENCHMARK(BM_ProjectListWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectListActivePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeEntryPageWithTotals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeEntryDeepPageWithTotals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectUnbilledPageWithTotals)->Unit(benchmark::kMillisecond);
