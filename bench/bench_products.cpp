// The product list on a large generated catalogue: 20,000 products with varied names, SKUs and
// descriptions, some inactive, some untracked, each tracked one with its opening stock row. One
// page of the list and the whole list (as the inventory screen asks for it), a search, the
// low-stock filter, and the inventory valuation over the whole catalogue.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include <fmt/format.h>

#include "bench_support.h"
#include "db/database.h"
#include "models/catalog/product.h"
#include "services/catalog/inventory_valuation_service.h"
#include "services/catalog/product_service.h"

using namespace velquorn;

namespace {

constexpr int kProducts = 20'000;

using bench::open_company;
using bench::require;

// Product i of the catalogue: deterministic names such as "Brass Hinge 1432" (numbers make the
// natural order work), one product in ten inactive, one in seven untracked, about one in twenty
// at or below its reorder point.
class Catalogue {
 public:
  Catalogue() : rng_(bench::kSeed) {}

  models::Product next(int i) {
    static const char* const materials[] = {"Steel", "Brass", "Oak", "Copper", "Nylon", "Granite", "Cedar",
                                            "Bamboo", "Zinc", "Walnut", "Ceramic", "Glass"};
    static const char* const things[] = {"Hinge", "Bolt", "Bracket", "Widget", "Lamp", "Valve", "Hook",
                                         "Panel", "Spring", "Washer", "Handle", "Clamp", "Pulley"};
    models::Product p;
    p.name = fmt::format("{} {} {}", materials[rng_() % std::size(materials)], things[rng_() % std::size(things)],
                         1 + rng_() % 5000);
    p.sku = fmt::format("SKU-{:06}", i);
    if (i % 3 == 0) p.description = fmt::format("Catalogue item {} for the {} range", i, things[i % std::size(things)]);
    p.unit_price = static_cast<double>(100 + rng_() % 20'000) / 100.0;
    p.cost_price = p.unit_price * 0.6;
    p.track_inventory = i % 7 != 0;
    p.reorder_point = static_cast<double>(rng_() % 20);
    p.quantity_on_hand = rng_() % 20 == 0 ? p.reorder_point : p.reorder_point + 1 + static_cast<double>(rng_() % 200);
    p.is_active = i % 10 != 0;
    return p;
  }

 private:
  std::mt19937_64 rng_;
};

std::unique_ptr<db::Database> load_catalogue(const char* name) {
  auto db = open_company(name);
  Catalogue cat;
  auto c = db->lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  require(tx.has_value(), "begin");
  for (int i = 0; i < kProducts; ++i)
    require(product_service::insert_product(*db, cat.next(i)).has_value(), "insert product");
  require(tx->commit().has_value(), "commit");
  return db;
}

bench::SharedCompany big_company([] { return load_catalogue("catalogue.db"); });

db::Database& big() { return big_company.get(); }

void list(benchmark::State& state, models::ProductFilter filter) {
  auto& db = big();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto r = product_service::query_products(db, filter);
    require(r.has_value(), "product list");
    rows = r->size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

models::ProductFilter filter_of(std::optional<std::string> search, std::optional<bool> active,
                                std::optional<bool> low_stock, std::optional<int> page,
                                std::optional<int> per_page) {
  models::ProductFilter f;
  f.search = std::move(search);
  f.is_active = active;
  f.low_stock = low_stock;
  f.page = page;
  f.per_page = per_page;
  return f;
}

// --- loading --------------------------------------------------------------------------------

// Every product through insert_product in one transaction, opening stock rows included.
void BM_Load_InsertProducts(benchmark::State& state) {
  for (auto _ : state) {
    auto db = load_catalogue("catalogue.db");
    big_company.keep(state, std::move(db));
  }
  bench::report_count(state, "products", kProducts);
}
BENCHMARK(BM_Load_InsertProducts)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// --- the list -------------------------------------------------------------------------------

BENCHMARK_CAPTURE(list, first_page_of_50, filter_of(std::nullopt, std::nullopt, std::nullopt, 1, 50))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(list, page_200_of_50, filter_of(std::nullopt, std::nullopt, std::nullopt, 200, 50))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(list, whole, filter_of(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt))
    ->Unit(benchmark::kMillisecond);
// The inventory screen's default: active products, no paging.
BENCHMARK_CAPTURE(list, whole_active, filter_of(std::nullopt, true, std::nullopt, std::nullopt, std::nullopt))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(list, search_word, filter_of("widget", true, std::nullopt, std::nullopt, std::nullopt))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(list, search_sku, filter_of("SKU-0123", std::nullopt, std::nullopt, std::nullopt, std::nullopt))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(list, search_no_match, filter_of("zzzz", std::nullopt, std::nullopt, std::nullopt, std::nullopt))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(list, low_stock, filter_of(std::nullopt, true, true, std::nullopt, std::nullopt))
    ->Unit(benchmark::kMillisecond);

// For comparison: the whole list's statement stepped to its end without reading the rows, and
// the same without the natural order.
void BM_WholeList_StepOnly(benchmark::State& state, const char* sql) {
  auto& db = big();
  for (auto _ : state) {
    auto c = db.lock();
    auto st = c.prepare(sql);
    require(st.has_value(), "prepare");
    int rows = 0;
    while (*st->step()) ++rows;
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK_CAPTURE(BM_WholeList_StepOnly, natural_order,
                  "SELECT * FROM products WHERE 1=1 ORDER BY name COLLATE NATURALSORT")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeList_StepOnly, binary_order, "SELECT * FROM products WHERE 1=1 ORDER BY name")
    ->Unit(benchmark::kMillisecond);

// --- valuation ------------------------------------------------------------------------------

void BM_InventoryValuation(benchmark::State& state) {
  auto& db = big();
  std::size_t lines = 0;
  for (auto _ : state) {
    auto v = inventory_valuation_service::compute_valuation(db, "2099-12-31");
    require(v.has_value(), "valuation");
    lines = v->lines.size();
    benchmark::DoNotOptimize(v);
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_InventoryValuation)->Unit(benchmark::kMillisecond);

}  // namespace
