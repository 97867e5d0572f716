// Purchase orders on a large generated company: 20,000 orders of 5 lines over 2,000 vendors,
// written through the store, a third of them sent and a sixth partly received. Measured: a page
// of the order list by vendor and status (and by status alone), the open orders (sent and
// partial), and receiving and billing a 50-line order (each one transaction: the receipt, its
// stock moves and the status; the bill posted, the billed quantities raised).
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <random>
#include <string>

#include <fmt/format.h>

#include "bench_support.h"
#include "db/database.h"
#include "models/purchases/purchase_order.h"
#include "models/purchases/vendor.h"
#include "services/purchases/purchase_order_service.h"
#include "services/purchases/vendor_service.h"

using namespace velquorn;

namespace {

constexpr int kVendors = 2'000;
constexpr int kOrders = 20'000;
constexpr int kProducts = 200;

using bench::require;

// Every call draws from the caller's generator, so the orders depend on the sequence of calls as
// well as on i: one more draw per line would change every later order. The index i alone fixes the
// number and the status, so order 0 is PO-00001 and sent, while orders 1 and 2 are drafts.
models::PurchaseOrder make_order(std::mt19937_64& rng, int i, int lines) {
  models::PurchaseOrder o;
  o.po_number = fmt::format("PO-{:05}", i + 1);
  // Ids are drawn from 1 to kVendors, and products below from 1 to kProducts, so both tables must
  // already hold rows with those ids.
  o.vendor_id = static_cast<std::int64_t>(1 + rng() % kVendors);
  // Days stop at 28 so that every month gives a valid date.
  o.order_date = fmt::format("2024-{:02}-{:02}", 1 + rng() % 12, 1 + rng() % 28);
  o.status = i % 3 == 0 ? models::PurchaseOrderStatus::Sent : models::PurchaseOrderStatus::Draft;
  for (int k = 0; k < lines; ++k) {
    models::PurchaseOrderLineItem l;
    l.product_id = static_cast<std::int64_t>(1 + rng() % kProducts);
    l.description = fmt::format("Item {} of order {}", k + 1, i);
    l.quantity = static_cast<double>(1 + rng() % 20);
    // Whole cents from 100 to 50,099 are divided by 100, giving prices from 1.00 to 500.99.
    l.unit_price = static_cast<double>(100 + rng() % 50'000) / 100.0;
    l.line_total = l.quantity * l.unit_price;
    o.subtotal += l.line_total;
    o.line_items.push_back(std::move(l));
  }
  o.total = o.subtotal;
  return o;
}

// Vendors and products go in before the orders because the order lines refer to them by id. One
// transaction spans the whole load, so the rows are not committed one at a time.
bench::SharedCompany shared_company([] {
  auto db = bench::open_company("purchase_orders.db");
  std::mt19937_64 rng(bench::kSeed);
  auto c = db->lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  require(tx.has_value(), "begin");
  for (int i = 0; i < kVendors; ++i) {
    auto st = c.prepare("INSERT INTO vendors (vendor_number, company_name, is_active) VALUES (?1, ?2, 1)");
    require(st.has_value(), "prepare vendor");
    st->bind_all(fmt::format("V-{:05}", i + 1), fmt::format("Vendor {}", i));
    require(st->run().has_value(), "insert vendor");
  }
  for (int i = 0; i < kProducts; ++i) {
    auto st = c.prepare(
        "INSERT INTO products (name, unit_price, cost_price, track_inventory, quantity_on_hand) "
        "VALUES (?1, 20, 10, 1, 0)");
    require(st.has_value(), "prepare product");
    st->bind_all(fmt::format("Product {}", i));
    require(st->run().has_value(), "insert product");
  }
  for (int i = 0; i < kOrders; ++i)
    require(purchase_order_service::insert_purchase_order(*db, make_order(rng, i, 5)).has_value(),
            "insert order");
  // Plain SQL marks these orders, so no receipt is recorded for the half quantities. With ids
  // counting from 1 in insertion order, id 6 is index 5, which make_order left as a draft. No sent
  // order is overwritten: 6,667 stay sent, 3,333 become partial and 10,000 remain drafts.
  require(c.exec("UPDATE purchase_order_line_items SET received_quantity = quantity / 2 "
                 "WHERE purchase_order_id % 6 = 0; "
                 "UPDATE purchase_orders SET status = 'partial' WHERE id % 6 = 0")
              .has_value(),
          "partly received");
  require(tx->commit().has_value(), "commit");
  return db;
});

db::Database& company() { return shared_company.get(); }

// The row counter holds the size of the last result. An empty list still passes the check, so a
// count of 0 is the sign that a filter matched nothing.
void run_list(benchmark::State& state, models::PurchaseOrderFilter f) {
  auto& db = company();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto list = purchase_order_service::query_purchase_orders(db, f);
    require(list.has_value(), "order list");
    rows = list->size();
    benchmark::DoNotOptimize(list->data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}

models::PurchaseOrderFilter first_page(std::optional<std::int64_t> vendor, std::string status) {
  models::PurchaseOrderFilter f;
  f.vendor_id = vendor;
  f.status = std::move(status);
  f.page = 1;
  f.per_page = 50;
  return f;
}

// Vendor 17 has about ten orders, of which some three are sent, so this page is far from full. The
// status-only page has thousands of matches to pick its 50 from.
void BM_OrderPageByVendorAndStatus(benchmark::State& state) { run_list(state, first_page(17, "sent")); }
void BM_OrderPageByStatus(benchmark::State& state) { run_list(state, first_page(std::nullopt, "partial")); }

void BM_OpenOrders(benchmark::State& state) {
  auto& db = company();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto list = purchase_order_service::query_open_purchase_orders(db);
    require(list.has_value(), "open orders");
    rows = list->size();
    benchmark::DoNotOptimize(list->data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// A 50-line order ordered in quantities no run uses up: one unit of every line per call.
models::PurchaseOrder big_order(int number) {
  // A generator of its own, freshly seeded on each call, gives every big order the same products
  // and prices whatever its number.
  std::mt19937_64 rng(bench::kSeed + 1);
  auto order = make_order(rng, number, 50);
  order.status = models::PurchaseOrderStatus::Sent;
  for (auto& l : order.line_items) {
    l.quantity = 1'000'000;
    l.line_total = l.quantity * l.unit_price;
  }
  return order;
}

void BM_ReceiveFiftyLineOrder(benchmark::State& state) {
  auto& db = company();
  // Index 20,001 becomes PO-20002, clear of the generated orders, which end at PO-20000. Inserting
  // and loading happen before the loop and are not timed.
  auto id = purchase_order_service::insert_purchase_order(db, big_order(kOrders + 1));
  require(id.has_value(), "50-line order");
  auto order = purchase_order_service::load_purchase_order(db, *id);
  require(order.has_value(), "load order");
  models::ReceiveItemsRequest request;
  request.purchase_order_id = *id;
  request.receipt_date = "2024-06-15";
  // The order is read back because the request names lines by their stored ids. The same request
  // serves every iteration: 200 receipts take 200 of the 1,000,000 units on each line.
  for (const auto& l : order->line_items) request.items.push_back({*l.id, 1});
  for (auto _ : state) {
    auto receipt = purchase_order_service::receive_purchase_order_lines(db, request);
    require(receipt.has_value(), "receive");
    benchmark::DoNotOptimize(*receipt);
  }
  bench::report_count(state, "receipts", static_cast<double>(state.iterations()));
}

void BM_BillFiftyLineOrder(benchmark::State& state) {
  auto& db = company();
  // The argument is part of the index, so the two variants bill separate orders: 0 gives PO-20003
  // and 1 gives PO-20004.
  auto id = purchase_order_service::insert_purchase_order(
      db, big_order(kOrders + 2 + static_cast<int>(state.range(0))));
  require(id.has_value(), "50-line order");
  auto order = purchase_order_service::load_purchase_order(db, *id);
  require(order.has_value(), "load order");
  models::BillFromOrderRequest request;
  request.purchase_order_id = *id;
  request.bill_date = "2024-06-15";
  request.due_date = "2024-07-15";
  // Argument 0 only bills the lines; argument 1 asks for the goods to be received in the same
  // call.
  request.receive = state.range(0) != 0;
  for (const auto& l : order->line_items) request.lines.push_back({*l.id, 1});
  for (auto _ : state) {
    auto bill = purchase_order_service::create_bill_from_purchase_order(db, request);
    require(bill.has_value(), "bill");
    benchmark::DoNotOptimize(*bill);
  }
  bench::report_count(state, "bills", static_cast<double>(state.iterations()));
}

}  // namespace

// The read benchmarks are registered ahead of the writing ones, which add sent orders to the same
// shared company and would change the row counts.
BENCHMARK(BM_OrderPageByVendorAndStatus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderPageByStatus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenOrders)->Unit(benchmark::kMillisecond);
// With a fixed count the library does not call the function repeatedly to find a suitable number
// of iterations. Each such call would insert the big order again under the same number.
BENCHMARK(BM_ReceiveFiftyLineOrder)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_BillFiftyLineOrder)->Arg(0)->Arg(1)->ArgName("receive")->Unit(benchmark::kMillisecond)->Iterations(200);
