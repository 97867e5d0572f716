// Depreciation runs on a register of 2,000 assets, each owing 60 months: one run posts 60 entries
// of 4,000 lines and 120,000 depreciation rows. Measured beside it: the same 60 entries posted
// straight through the ledger in one transaction (the run's floor: what the run does beyond that
// is reading the register, working out 2,000 schedules and writing a row per asset and month).
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "db/database.h"
#include "models/fixed_assets/fixed_asset.h"
#include "services/ledger/account_service.h"
#include "services/ledger/fixed_asset_service.h"
#include "services/ledger/ledger_service.h"

using namespace velquorn;

namespace {

constexpr int kAssets = 2'000;
constexpr int kMonths = 60;
constexpr const char* kInService = "2020-01-10";
constexpr const char* kThrough = "2024-12-31";

using bench::require;

bench::SharedCompany shared_company([] {
  auto db = bench::open_company("fixed_assets.db");
  const auto asset = account_service::find_system_account_id(*db, "1500");
  const auto accumulated = account_service::find_system_account_id(*db, "1510");
  const auto expense = account_service::find_system_account_id(*db, "6600");
  require(asset && accumulated && expense, "the asset accounts");
  auto c = db->lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  require(tx.has_value(), "begin");
  for (int i = 0; i < kAssets; ++i) {
    models::FixedAsset a;
    a.name = fmt::format("Asset {:04}", i);
    a.asset_account_id = *asset;
    a.accumulated_account_id = *accumulated;
    a.expense_account_id = *expense;
    a.acquired_date = kInService;
    a.in_service_date = kInService;
    a.cost = 6000 + i;  // amounts differ from asset to asset, with cents
    a.salvage_value = 0;
    a.useful_life_months = kMonths;
    require(fixed_asset_service::save_asset(*db, a).has_value(), "save asset");
  }
  require(tx->commit().has_value(), "commit");
  return db;
});

db::Database& company() { return shared_company.get(); }

// Takes the runs of an earlier iteration back out, outside the measured time.
void clear_depreciation(db::Database& db) {
  auto c = db.lock();
  require(c.exec("DELETE FROM fixed_asset_depreciation").has_value(), "clear rows");
  require(c.exec("DELETE FROM journal_entries WHERE source_type = 'depreciation'").has_value(), "clear entries");
}

void BM_PostDepreciation(benchmark::State& state) {
  auto& db = company();
  for (auto _ : state) {
    state.PauseTiming();
    clear_depreciation(db);
    state.ResumeTiming();
    auto run = fixed_asset_service::post_depreciation_through(db, kThrough);
    require(run.has_value() && run->entries.size() == kMonths, "the run posted every month");
  }
  bench::report_count(state, "lines", static_cast<double>(state.iterations()) * kAssets * kMonths * 2);
}

// The same 60 entries, built beforehand from the schedules, posted through the ledger and named
// their own source, in one transaction.
void BM_PostSameEntriesThroughLedger(benchmark::State& state) {
  auto& db = company();
  clear_depreciation(db);
  auto assets = fixed_asset_service::list_assets(db);
  require(assets.has_value(), "list assets");
  std::map<std::string, std::vector<models::JournalEntryLine>> months;
  for (const auto& a : *assets) {
    auto schedule = fixed_asset_service::compute_schedule(db, a);
    require(schedule.has_value(), "schedule");
    for (const auto& row : *schedule) {
      auto& lines = months[row.period_end];
      models::JournalEntryLine debit;
      debit.account_id = a.expense_account_id;
      debit.description = "Depreciation \u2014 " + a.name;
      debit.debit_amount = row.amount;
      debit.line_order = static_cast<std::int32_t>(lines.size() + 1);
      lines.push_back(debit);
      models::JournalEntryLine credit = debit;
      credit.account_id = a.accumulated_account_id;
      credit.debit_amount = 0;
      credit.credit_amount = row.amount;
      credit.line_order = static_cast<std::int32_t>(lines.size() + 1);
      lines.push_back(credit);
    }
  }
  require(months.size() == kMonths, "sixty months");
  for (auto _ : state) {
    state.PauseTiming();
    clear_depreciation(db);
    state.ResumeTiming();
    auto c = db.lock();
    auto tx = db::Transaction::begin(c, "BEGIN");
    require(tx.has_value(), "begin");
    for (const auto& [end, lines] : months) {
      models::JournalEntry e;
      e.entry_date = end;
      e.description = "Depreciation for the month ending " + end;
      e.source_type = "depreciation";
      e.is_posted = true;
      e.is_adjusting = true;
      e.lines = lines;
      auto id = ledger_service::post(db, std::move(e),
                                     {.fresh = true, .system_number = true, .number_prefix = "DEP-"});
      require(id.has_value(), "post");
      require(ledger_service::relink(db, *id, *id, {}).has_value(), "source");
    }
    require(tx->commit().has_value(), "commit");
  }
  bench::report_count(state, "lines", static_cast<double>(state.iterations()) * kAssets * kMonths * 2);
}

}  // namespace

BENCHMARK(BM_PostDepreciation)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PostSameEntriesThroughLedger)->Unit(benchmark::kMillisecond)->Iterations(3);
