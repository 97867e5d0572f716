// The grouped order import against writing the same invoices directly: 5,000 four-line invoices
// read from one CSV, each found its customer, taxed, posted through create_invoice and marked
// with its import key in a transaction of its own; against 5,000 create_invoice calls building
// the same invoices by hand. The ratio shows what the reading, the look-ups, the key and the
// per-document transaction cost on top of the invoice itself.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "db/database.h"
#include "db/one_row.h"
#include "services/imports/grouped_import.h"
#include "services/sales/invoice_service.h"

using namespace velquorn;

namespace {

namespace dis = data_import_service;
using bench::require;

constexpr int kInvoices = 5'000;
constexpr int kLines = 4;
constexpr int kCustomers = 50;

// A new file on every call: a file of an earlier iteration already holds the invoices.
std::unique_ptr<db::Database> company(const char* kind) {
  static int made = 0;
  auto db = bench::open_company(fmt::format("{}_{}.db", kind, ++made).c_str());
  auto c = db->lock();
  require(static_cast<bool>(c.exec("INSERT INTO tax_rates (name, rate, is_active) VALUES ('Bench County', 8.25, 1)")),
          "tax rate");
  for (int i = 0; i < kCustomers; ++i)
    require(static_cast<bool>(c.exec(fmt::format(
                "INSERT INTO customers (company_name, tax_rate_id, is_active) VALUES ('Customer {}', "
                "(SELECT id FROM tax_rates WHERE name = 'Bench County'), 1)",
                i))),
            "customer");
  return db;
}

double price(int n, int line) { return 5 + (n * 7 + line * 3) % 90 + 0.25 * line; }

std::string orders_file() {
  std::string out = "Order #,Date,Customer,Item,Qty,Price\n";
  for (int n = 0; n < kInvoices; ++n)
    for (int l = 0; l < kLines; ++l)
      out += fmt::format("ORD-{},3/{}/24,Customer {},Part {},{},{:.2f}\n", n, 1 + n % 28, n % kCustomers, l,
                         1 + l, price(n, l));
  return out;
}

dis::GroupedImportMapping grouping() {
  dis::GroupedImportMapping s;
  s.group_by = "Order #";
  s.kind = dis::GroupedKind::Invoice;
  s.header_fields = {{"document_number", {"Order #"}, " ", false},
                     {"document_date", {"Date"}, " ", false},
                     {"customer_name", {"Customer"}, " ", false}};
  s.line_fields = {{"description", {"Item"}, " ", false},
                   {"quantity", {"Qty"}, " ", false},
                   {"unit_price", {"Price"}, " ", false}};
  return s;
}

void BM_GroupedImport(benchmark::State& state) {
  const auto text = orders_file();
  const auto s = grouping();
  for (auto _ : state) {
    state.PauseTiming();
    auto db = company("grouped");
    state.ResumeTiming();
    auto r = dis::import_grouped_documents(*db, text, s);
    if (!r) fmt::print(stderr, "{}\n", r.error().to_string());
    else if (r->imported != kInvoices)
      fmt::print(stderr, "{} imported, {} skipped, {} failed: {}\n", r->imported, r->skipped, r->failed,
                 r->errors.empty() ? "" : r->errors.front());
    require(r && r->imported == kInvoices, "grouped import");
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  bench::report_count(state, "invoices", static_cast<double>(kInvoices) * state.iterations());
}
BENCHMARK(BM_GroupedImport)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same invoices, taxed at the customer's rate as the import taxes them, through create_invoice.
void BM_RecordInvoiceDirect(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto db = company("direct");
    std::int64_t first_customer = 0, rate_id = 0;
    {
      auto c = db->lock();
      first_customer = db::query_int64(c, "SELECT MIN(id) FROM customers WHERE company_name LIKE 'Customer %'")
                           .value_or(std::nullopt)
                           .value_or(0);
      rate_id = db::query_int64(c, "SELECT id FROM tax_rates WHERE name = 'Bench County'")
                    .value_or(std::nullopt)
                    .value_or(0);
    }
    state.ResumeTiming();
    for (int n = 0; n < kInvoices; ++n) {
      models::Invoice inv;
      inv.invoice_number = fmt::format("ORD-{}", n);
      inv.customer_id = first_customer + n % kCustomers;
      inv.invoice_date = fmt::format("2024-03-{:02}", 1 + n % 28);
      inv.due_date = inv.invoice_date;
      inv.status = models::InvoiceStatus::Sent;
      for (int l = 0; l < kLines; ++l) {
        models::InvoiceLineItem line;
        line.description = fmt::format("Part {}", l);
        line.quantity = 1 + l;
        line.unit_price = price(n, l);
        line.line_order = l;
        line.tax_rate_id = rate_id;
        line.tax_amount = std::round(line.quantity * line.unit_price * 8.25) / 100;
        inv.line_items.push_back(std::move(line));
      }
      auto made = invoice_service::create_invoice(*db, std::move(inv));
      require(static_cast<bool>(made), "create_invoice");
    }
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  bench::report_count(state, "invoices", static_cast<double>(kInvoices) * state.iterations());
}
BENCHMARK(BM_RecordInvoiceDirect)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reading alone, with a mapping as wide as a shop's export is mapped in practice: most of the
// document's fields, some of them from two columns, one row per line of 10,000 orders. Shows what
// the reader costs per row and field apart from the company's writes.
void BM_ReadGroupedDocuments(benchmark::State& state) {
  constexpr int kOrders = 10'000;
  std::string text =
      "Order #,Date,Due,Customer,Customer No,Terms,Exempt,Email,Phone,Ship Name,Ship Street,Ship City,"
      "Ship State,Ship Zip,Item,SKU,Qty,Price,Discount,Color,Size\n";
  for (int n = 0; n < kOrders; ++n)
    for (int l = 0; l < kLines; ++l)
      text += fmt::format(
          "ORD-{0},3/{1}/24,4/{1}/24,Customer {2},C-{2},Net 30,no,c{2}@example.com,555-01{2:02},"
          "Dock {2},{0} Main St,Springfield,IL,6270{3},Part {4},SKU-{4},{5},{6:.2f},{7},Red,L\n",
          n, 1 + n % 28, n % kCustomers, n % 10, l, 1 + l, price(n, l), l % 3 * 5);
  dis::GroupedImportMapping s;
  s.group_by = "Order #";
  s.kind = dis::GroupedKind::Invoice;
  s.header_fields = {{"document_number", {"Order #"}, " ", false},
                     {"document_date", {"Date"}, " ", false},
                     {"due_date", {"Due"}, " ", false},
                     {"customer_name", {"Customer"}, " ", false},
                     {"party_number", {"Customer No"}, " ", false},
                     {"payment_terms", {"Terms"}, " ", false},
                     {"tax_exempt", {"Exempt"}, " ", false},
                     {"email", {"Email"}, " ", false},
                     {"phone", {"Phone"}, " ", false},
                     {"shipping_company", {"Ship Name"}, " ", false},
                     {"shipping_address_line1", {"Ship Street"}, " ", false},
                     {"shipping_city", {"Ship City"}, " ", false},
                     {"shipping_state", {"Ship State"}, " ", false},
                     {"shipping_postal_code", {"Ship Zip"}, " ", false},
                     {"notes", {"Ship Name", "Terms"}, "; ", false}};
  s.line_fields = {{"description", {"Item", "Color", "Size"}, " ", false},
                   {"product_sku", {"SKU"}, " ", false},
                   {"quantity", {"Qty"}, " ", false},
                   {"unit_price", {"Price"}, " ", false},
                   {"discount_percent", {"Discount"}, " ", false},
                   {"attributes", {"Color", "Size"}, " ", true}};
  for (auto _ : state) {
    auto read = dis::read_grouped_documents(text, s);
    require(read && read->documents.size() == kOrders, "grouped read");
    benchmark::DoNotOptimize(read);
  }
  bench::report_count(state, "rows", static_cast<double>(kOrders) * kLines * state.iterations());
}
BENCHMARK(BM_ReadGroupedDocuments)->Unit(benchmark::kMillisecond);

}  // namespace
