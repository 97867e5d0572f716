// The spreadsheet import on a large company: 20,000 customer and 20,000 product lines into files
// already holding 1,000 or 100,000 of them, each line tested for a duplicate by name (and e-mail
// or sku) without regard to case before it is written. Rows per second at both sizes show whether
// those tests scan the table; and reading a 16 MiB file for the front door (time and peak memory).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "db/database.h"
#include "services/imports/data_import_service.h"
#include "services/imports/entity_import.h"

using namespace velquorn;

namespace {

namespace dis = data_import_service;
using bench::require;

constexpr int kImported = 20'000;

std::vector<dis::ColumnMapping> mappings(std::initializer_list<const char*> fields) {
  std::vector<dis::ColumnMapping> out;
  std::size_t i = 0;
  for (const char* f : fields) out.push_back({i++, f, f});
  return out;
}

std::string customer_file(int from, int count) {
  std::string out = "company_name,email,phone\n";
  for (int i = from; i < from + count; ++i)
    out += fmt::format("Company {},billing{}@example.test,555-{:04}\n", i, i, i % 10'000);
  return out;
}

std::string product_file(int from, int count) {
  std::string out = "name,sku,unit_price,quantity_on_hand\n";
  for (int i = from; i < from + count; ++i) out += fmt::format("Item {},SKU-{},\"$1,{:03}.50\",{}\n", i, i, i % 1000, i % 50);
  return out;
}

// A company holding `existing` records of the kind, imported the same way (outside the timing).
std::unique_ptr<db::Database> company_with(const char* name, bool products, int existing) {
  auto db = bench::open_company(name);
  const auto m = products ? mappings({"name", "sku", "unit_price", "quantity_on_hand"})
                          : mappings({"company_name", "email", "phone"});
  const auto text = products ? product_file(0, existing) : customer_file(0, existing);
  auto r = dis::import_rows(*db, products ? "products" : "customers", text, m);
  require(r && r->imported == static_cast<std::size_t>(existing), "seed import");
  return db;
}

void BM_ImportRows(benchmark::State& state) {
  const bool products = state.range(0) == 1;
  const int existing = static_cast<int>(state.range(1));
  const auto m = products ? mappings({"name", "sku", "unit_price", "quantity_on_hand"})
                          : mappings({"company_name", "email", "phone"});
  const auto text = products ? product_file(existing, kImported) : customer_file(existing, kImported);
  for (auto _ : state) {
    state.PauseTiming();
    auto db = company_with(fmt::format("import_{}_{}.db", products, existing).c_str(), products, existing);
    state.ResumeTiming();
    auto r = dis::import_rows(*db, products ? "products" : "customers", text, m);
    require(r && r->imported == kImported, "import");
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  bench::report_count(state, "rows", static_cast<double>(kImported) * state.iterations());
}
BENCHMARK(BM_ImportRows)
    ->ArgNames({"products", "existing"})
    ->Args({0, 1'000})
    ->Args({0, 100'000})
    ->Args({1, 1'000})
    ->Args({1, 100'000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_ParseImportFile16MiB(benchmark::State& state) {
  std::string text = "Customer,Email,Phone,Billing City,Notes\n";
  for (int i = 0; text.size() < dis::kMaxContentBytes - 200; ++i)
    text += fmt::format("\"Company {}, Inc.\",billing{}@example.test,555-{:04},Springfield,\"note \"\"{}\"\"\"\n", i,
                        i, i % 10'000, i);
  const long before = bench::status_kib("VmHWM:");
  for (auto _ : state) {
    auto parsed = dis::parse_import_file(text);
    require(parsed && parsed->rows.size() == 100, "parse");
    benchmark::DoNotOptimize(parsed);
  }
  state.counters["peak_rss_kib"] = static_cast<double>(bench::status_kib("VmHWM:"));
  state.counters["peak_growth_kib"] = static_cast<double>(bench::status_kib("VmHWM:") - before);
  state.counters["file_mib"] = static_cast<double>(text.size()) / (1 << 20);
}
BENCHMARK(BM_ParseImportFile16MiB)->Unit(benchmark::kMillisecond);

}  // namespace
