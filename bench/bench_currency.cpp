// The exchange-rate look-up and the class list on generated books: 10,000 dated rates over 100
// currencies against the home currency (a document's rate is looked up for every foreign invoice,
// bill and payment written), and 2,000 classes in a tree five levels deep, listed whole as every
// document form asks for it.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "db/database.h"
#include "services/tracking/tracking_service.h"
#include "services/currency/currency_service.h"

using namespace velquorn;

namespace {

constexpr int kCurrencies = 100;
constexpr int kDatesPerCurrency = 100;  // 10,000 rates
constexpr int kLookUps = 100'000;
constexpr int kClassRoots = 400;
constexpr int kClassLevels = 5;  // 2,000 classes

using bench::open_company;
using bench::require;

std::string code_of(int i) { return fmt::format("C{:02}", i); }
// Rate day d of a currency: the first of a month, from January 2017 on.
std::string day_of(int d) { return fmt::format("{:04}-{:02}-01", 2017 + d / 12, 1 + d % 12); }

// Each currency's rates against USD; one currency in four is stored the other way round (USD to
// it), so look-ups take the inverse path as often as real books would.
std::unique_ptr<db::Database> load_rates(const char* name) {
  auto db = open_company(name);
  auto c = db->lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  require(tx.has_value(), "begin");
  std::mt19937_64 rng(bench::kSeed);
  for (int i = 0; i < kCurrencies; ++i) {
    for (int d = 0; d < kDatesPerCurrency; ++d) {
      currency_service::ExchangeRate r;
      const bool reversed = i % 4 == 3;
      r.from_currency_code = reversed ? "USD" : code_of(i);
      r.to_currency_code = reversed ? code_of(i) : "USD";
      r.rate = 0.01 + static_cast<double>(rng() % 100'000) / 1000.0;
      r.effective_date = day_of(d);
      r.source = "manual";
      require(currency_service::upsert_exchange_rate(*db, r).has_value(), "save rate");
    }
  }
  require(tx->commit().has_value(), "commit");
  return db;
}

bench::SharedCompany rate_company([] { return load_rates("rates.db"); });

struct Question {
  std::string from;
  std::string to;
  std::string date;
};

// A document's question: its currency against the home one on a day inside the rates' years
// (a tenth of them before the first rate, which ends in "not found").
std::vector<Question> questions() {
  std::mt19937_64 rng(bench::kSeed + 1);
  std::vector<Question> out;
  out.reserve(kLookUps);
  for (int n = 0; n < kLookUps; ++n) {
    const int i = static_cast<int>(rng() % kCurrencies);
    const int year = 2016 + static_cast<int>(rng() % 9);
    out.push_back({code_of(i), "USD", fmt::format("{:04}-{:02}-{:02}", year, 1 + rng() % 12, 1 + rng() % 28)});
  }
  return out;
}

void BM_RateLookUps(benchmark::State& state) {
  auto& db = rate_company.get();
  const auto asked = questions();
  std::size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const auto& q : asked) {
      auto r = currency_service::find_exchange_rate_for_date(db, q.from, q.to, q.date);
      if (r) ++found;
      benchmark::DoNotOptimize(r);
    }
  }
  state.counters["found"] = static_cast<double>(found);
  bench::report_count(state, "look-ups", kLookUps);
}
BENCHMARK(BM_RateLookUps)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- classes --------------------------------------------------------------------------------

// Each root with a chain of four descendants under it: five levels, 2,000 classes.
std::unique_ptr<db::Database> load_classes(const char* name) {
  auto db = open_company(name);
  auto c = db->lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  require(tx.has_value(), "begin");
  for (int root = 0; root < kClassRoots; ++root) {
    std::optional<std::int64_t> parent;
    for (int level = 0; level < kClassLevels; ++level) {
      tracking_service::Class cl;
      cl.name = fmt::format("Class {} level {}", root, level);
      cl.parent_id = parent;
      cl.is_active = root % 10 != 0;
      auto id = tracking_service::insert_class(*db, cl);
      require(id.has_value(), "insert class");
      parent = *id;
    }
  }
  require(tx->commit().has_value(), "commit");
  return db;
}

bench::SharedCompany class_company([] { return load_classes("classes.db"); });

void BM_ClassList(benchmark::State& state, tracking_service::ClassFilter filter) {
  auto& db = class_company.get();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto r = tracking_service::query_classes(db, filter);
    require(r.has_value(), "class list");
    rows = r->size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK_CAPTURE(BM_ClassList, whole, tracking_service::ClassFilter{})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ClassList, active, tracking_service::ClassFilter{std::nullopt, true, std::nullopt})
    ->Unit(benchmark::kMillisecond);

}  // namespace
