// Estimates and sales orders on a large generated company: 50,000 estimates and 50,000 sales
// orders (two or three lines each, a quarter of the orders partly invoiced) over 20,000
// customers, written through the services. Measured: a page of the estimate list, whose expiry
// step runs over the whole table first; the sales-order list with what is left to invoice, all
// orders and open ones only; and invoicing a 50-line order (the invoice posted, the lines'
// invoiced quantities raised and the status derived, in one transaction).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include <fmt/format.h>

#include "bench_support.h"
#include "db/database.h"
#include "models/sales/customer.h"
#include "models/sales/estimate.h"
#include "models/sales/sales_order.h"
#include "services/sales/customer_service.h"
#include "services/sales/estimate_service.h"
#include "services/sales/sales_order_service.h"

using namespace velquorn;

namespace {

constexpr int kCustomers = 20'000;
constexpr int kEstimates = 50'000;
constexpr int kOrders = 50'000;

using bench::require;

std::string date_in_2024(std::mt19937_64& rng) {
  return fmt::format("2024-{:02}-{:02}", 1 + rng() % 12, 1 + rng() % 28);
}

models::Estimate make_estimate(std::mt19937_64& rng, int i) {
  models::Estimate e;
  e.customer_id = static_cast<std::int64_t>(1 + rng() % kCustomers);
  e.estimate_date = date_in_2024(rng);
  // Half lapse as soon as they are read, half are still open well after this run.
  e.expiry_date = rng() % 2 ? std::string("2024-12-31") : std::string("2099-12-31");
  e.status = rng() % 3 ? models::EstimateStatus::Sent : models::EstimateStatus::Draft;
  for (int k = 0; k < 2 + static_cast<int>(rng() % 2); ++k) {
    models::EstimateLineItem l;
    l.line_order = k + 1;
    l.description = fmt::format("Item {} of estimate {}", k + 1, i);
    l.quantity = static_cast<double>(1 + rng() % 5);
    l.unit_price = static_cast<double>(100 + rng() % 50'000) / 100.0;
    e.line_items.push_back(std::move(l));
  }
  return e;
}

models::SalesOrder make_order(std::mt19937_64& rng, int i, int lines) {
  models::SalesOrder o;
  o.customer_id = static_cast<std::int64_t>(1 + rng() % kCustomers);
  o.order_date = date_in_2024(rng);
  for (int k = 0; k < lines; ++k) {
    models::SalesOrderLineItem l;
    l.description = fmt::format("Item {} of order {}", k + 1, i);
    l.quantity = static_cast<double>(1 + rng() % 20);
    l.unit_price = static_cast<double>(100 + rng() % 50'000) / 100.0;
    l.tax_amount = static_cast<double>(rng() % 500) / 100.0;
    o.line_items.push_back(std::move(l));
  }
  return o;
}

bench::SharedCompany shared_company([] {
  auto db = bench::open_company("sales_orders.db");
  std::mt19937_64 rng(bench::kSeed);
  auto c = db->lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  require(tx.has_value(), "begin");
  for (int i = 0; i < kCustomers; ++i) {
    models::Customer customer;
    customer.customer_number = fmt::format("C-{:05}", i);
    customer.company_name = fmt::format("Customer {}", i);
    require(customer_service::insert_customer(*db, customer).has_value(), "insert customer");
  }
  for (int i = 0; i < kEstimates; ++i)
    require(estimate_service::create_estimate(*db, make_estimate(rng, i)).has_value(), "insert estimate");
  for (int i = 0; i < kOrders; ++i) {
    // Numbered here: asking the service would read every order on file for each one seeded.
    auto order = make_order(rng, i, 2 + static_cast<int>(rng() % 2));
    order.order_number = fmt::format("SO-{:05}", 1001 + i);
    require(sales_order_service::record_sales_order(*db, std::move(order)).has_value(), "record sales order");
  }
  // A quarter partly invoiced, a tenth fully (the invoices themselves do not matter to the list).
  require(c.exec("UPDATE sales_order_line_items SET quantity_invoiced = quantity / 2 "
                 "WHERE sales_order_id % 4 = 0; "
                 "UPDATE sales_order_line_items SET quantity_invoiced = quantity WHERE sales_order_id % 10 = 5; "
                 "UPDATE sales_orders SET status = 'partially_invoiced' WHERE id % 4 = 0; "
                 "UPDATE sales_orders SET status = 'closed' WHERE id % 10 = 5")
              .has_value(),
          "partly invoiced");
  require(tx->commit().has_value(), "commit");
  return db;
});

db::Database& company() { return shared_company.get(); }

void BM_EstimateListFirstPage(benchmark::State& state) {
  auto& db = company();
  models::EstimateFilter f;
  f.per_page = 100;
  std::size_t rows = 0;
  for (auto _ : state) {
    auto list = estimate_service::query_estimates(db, f);
    require(list.has_value(), "estimate list");
    rows = list->size();
    benchmark::DoNotOptimize(list->data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void run_order_list(benchmark::State& state, bool open_only) {
  auto& db = company();
  models::SalesOrderFilter f;
  f.open_only = open_only;
  std::size_t rows = 0;
  for (auto _ : state) {
    auto list = sales_order_service::query_sales_orders(db, f);
    require(list.has_value(), "order list");
    rows = list->size();
    benchmark::DoNotOptimize(list->data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_SalesOrderListAll(benchmark::State& state) { run_order_list(state, false); }
void BM_SalesOrderListOpenOnly(benchmark::State& state) { run_order_list(state, true); }

// One unit of every line of a 50-line order per call, so the order never runs out.
void BM_InvoiceFiftyLineOrder(benchmark::State& state) {
  auto& db = company();
  std::mt19937_64 rng(bench::kSeed + 1);
  auto order = make_order(rng, 0, 50);
  for (auto& l : order.line_items) l.quantity = 1'000'000;
  auto stored = sales_order_service::record_sales_order(db, order);
  require(stored.has_value(), "50-line order");
  models::InvoiceFromOrderRequest request;
  request.sales_order_id = *stored->id;
  request.invoice_date = "2024-06-15";
  for (const auto& l : stored->line_items) request.lines.push_back({*l.id, 1});
  for (auto _ : state) {
    auto invoice = sales_order_service::invoice_sales_order_lines(db, request);
    require(invoice.has_value(), "invoice the order");
    benchmark::DoNotOptimize(invoice->id);
  }
  bench::report_count(state, "invoices", static_cast<double>(state.iterations()));
}

}  // namespace

BENCHMARK(BM_EstimateListFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesOrderListAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesOrderListOpenOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvoiceFiftyLineOrder)->Unit(benchmark::kMillisecond)->Iterations(200);
