// Customer statements on the invoice benchmarks' books (20,000 customers, 100,000 invoices in
// 2024). Measured: the list of customers to send statements to for the year, reported per
// customer next to one customer's statement for the same year, since the list is made of a
// statement for each candidate; and the PDF of a statement of 2,000 lines.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include <fmt/format.h>

#include "bench_support.h"
#include "db/database.h"
#include "models/sales/customer.h"
#include "models/sales/invoice.h"
#include "services/documents/customer_statement_pdf.h"
#include "services/sales/customer_service.h"
#include "services/sales/customer_statement_service.h"
#include "services/sales/invoice_service.h"

using namespace velquorn;

namespace {

using bench::require;

constexpr const char* kStart = "2024-01-01";
constexpr const char* kEnd = "2024-12-31";
constexpr int kLongStatementLines = 2'000;

bench::SharedCompany shared_company([] { return bench::load_invoice_books("statements.db"); });

void BM_StatementCustomers(benchmark::State& state) {
  auto& db = shared_company.get();
  std::size_t listed = 0;
  for (auto _ : state) {
    auto list = customer_statement_service::list_statement_customers(db, kStart, kEnd);
    require(list.has_value(), "statement customers");
    listed = list->size();
  }
  state.counters["customers"] = static_cast<double>(listed);
  // The time of the whole list shared out over the customers it considered.
  state.counters["per_customer"] = benchmark::Counter(
      static_cast<double>(bench::kInvoiceCustomers),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CustomerStatement(benchmark::State& state) {
  auto& db = shared_company.get();
  std::mt19937_64 rng(bench::kSeed + 5);
  for (auto _ : state) {
    const auto customer = static_cast<std::int64_t>(1 + rng() % bench::kInvoiceCustomers);
    auto statement = customer_statement_service::build_customer_statement(db, customer, kStart, kEnd);
    require(statement.has_value(), "statement");
    benchmark::DoNotOptimize(statement->lines.data());
  }
}

// A customer with 2,000 invoices in the year: a statement of 2,000 lines.
struct LongStatement {
  std::unique_ptr<db::Database> db;
  std::int64_t customer = 0;
};
LongStatement long_statement_books() {
  auto db = bench::open_company("long-statement.db");
  std::mt19937_64 rng(bench::kSeed + 6);
  auto c = db->lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  require(tx.has_value(), "begin");
  models::Customer customer;
  customer.company_name = "Long Statement Ltd";
  customer.billing_address_line1 = "1 Ledger Lane";
  customer.payment_terms = 30;
  auto id = customer_service::insert_customer(*db, customer);
  require(id.has_value(), "insert customer");
  for (int i = 0; i < kLongStatementLines; ++i) {
    auto inv = bench::generated_invoice(rng, i);
    inv.customer_id = *id;
    inv.status = models::InvoiceStatus::Sent;
    require(invoice_service::create_invoice(*db, std::move(inv)).has_value(), "record invoice");
  }
  require(tx->commit().has_value(), "commit");
  return {std::move(db), *id};
}

void BM_LongStatementPdf(benchmark::State& state) {
  static auto books = long_statement_books();
  auto& db = books.db;
  auto statement = customer_statement_service::build_customer_statement(*db, books.customer, kStart, kEnd);
  require(statement.has_value(), "statement");
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto pdf = pdf_service::build_customer_statement_pdf(*db, *statement);
    require(pdf.has_value(), "statement PDF");
    bytes = pdf->size();
  }
  state.counters["lines"] = static_cast<double>(statement->lines.size());
  state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(BM_StatementCustomers)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CustomerStatement)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongStatementPdf)->Unit(benchmark::kMillisecond);
