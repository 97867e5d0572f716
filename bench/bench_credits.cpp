// Credits on a large generated company: 2,000 customers with 50,000 customer credit memos, 500
// vendors with 20,000 vendor credits (a fifth of them itemised with two lines), all issued
// through the credit service. Measured: list_customer_credits for everyone and for one customer,
// list_vendor_credits for everyone, and apply_customer_credits with 20 uses over five invoices
// (the credits and invoices it uses are made outside the measured time).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "db/database.h"
#include "models/sales/customer.h"
#include "models/sales/invoice.h"
#include "models/sales/money_in.h"
#include "services/sales/credit_service.h"
#include "services/sales/customer_service.h"
#include "services/sales/invoice_service.h"
#include "services/sales/received_payment_service.h"

using namespace velquorn;

namespace {

constexpr int kCustomers = 2'000;
constexpr int kCustomerCredits = 50'000;
constexpr int kVendors = 500;
constexpr int kVendorCredits = 20'000;
// Must stay a multiple of five: the uses are built as kUses / 5 on each of five invoices, so 22
// would still make 20 while the reported count claimed 22.
constexpr int kUses = 20;

using bench::require;

// Days stop at 28 so that every month and day drawn form a real date.
std::string date_of(std::mt19937_64& rng) {
  return fmt::format("2024-{:02}-{:02}", 1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28));
}

// Filled in by the loader when it inserts the first customer and 0 until then, so a benchmark
// reads it only after calling company().
std::int64_t busy_customer = 0;

// One transaction spans the whole load, and any refused insert stops the run, so the benchmarks
// never measure a partly filled company.
bench::SharedCompany shared_company([] {
  auto db = bench::open_company("credits.db");
  std::mt19937_64 rng(bench::kSeed);
  auto c = db->lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  require(tx.has_value(), "begin");
  for (int i = 1; i <= kCustomers; ++i) {
    models::Customer customer;
    customer.customer_number = fmt::format("C-{:05}", i);
    customer.company_name = fmt::format("Customer {}", i);
    auto id = customer_service::insert_customer(*db, customer);
    require(id.has_value(), "insert customer");
    if (i == 1) busy_customer = *id;
  }
  for (int i = 0; i < kCustomerCredits; ++i) {
    models::CustomerCredit credit;
    // Assumes that the customers inserted above were numbered from 1 without gaps, since only the
    // first one's id was kept. The vendor credits below rely on the same for vendors.
    credit.customer_id = static_cast<std::int64_t>(1 + rng() % kCustomers);
    credit.credit_date = date_of(rng);
    // Drawn in cents and then divided: 500 to 50,499 gives 5.00 to 504.99.
    credit.amount = static_cast<double>(500 + rng() % 50'000) / 100.0;
    require(credit_service::create_customer_credit(*db, std::move(credit)).has_value(), "customer credit");
  }
  for (int i = 1; i <= kVendors; ++i) {
    auto st = c.prepare("INSERT INTO vendors (vendor_number, company_name, is_active) VALUES (?1, ?2, 1)");
    require(st.has_value(), "vendor statement");
    st->bind_all(fmt::format("V-{:04}", i), fmt::format("Vendor {}", i));
    require(st->run().has_value(), "insert vendor");
  }
  for (int i = 0; i < kVendorCredits; ++i) {
    models::VendorCredit credit;
    credit.vendor_id = static_cast<std::int64_t>(1 + rng() % kVendors);
    credit.credit_date = date_of(rng);
    credit.amount = static_cast<double>(500 + rng() % 50'000) / 100.0;
    // Credits 0, 5, 10 and so on are the itemised ones: 4,000 of them, with 8,000 lines in all.
    if (i % 5 == 0)
      for (int k = 0; k < 2; ++k)
        credit.lines.push_back({std::nullopt, std::nullopt, fmt::format("Returned {}", k), 2, 3.25, std::nullopt, 0});
    require(credit_service::create_vendor_credit(*db, std::move(credit)).has_value(), "vendor credit");
  }
  require(tx->commit().has_value(), "commit");
  return db;
});

db::Database& company() { return shared_company.get(); }

void BM_ListCustomerCreditsAll(benchmark::State& state) {
  auto& db = company();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto list = credit_service::load_customer_credits(db, std::nullopt);
    require(list.has_value(), "list customer credits");
    rows = list->size();
    benchmark::DoNotOptimize(list->data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// With 50,000 credits spread evenly at random over 2,000 customers, this one has about 25, against
// the full table in the benchmark above.
void BM_ListCustomerCreditsOneCustomer(benchmark::State& state) {
  auto& db = company();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto list = credit_service::load_customer_credits(db, busy_customer);
    require(list.has_value(), "list one customer's credits");
    rows = list->size();
    benchmark::DoNotOptimize(list->data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_ListVendorCreditsAll(benchmark::State& state) {
  auto& db = company();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto list = credit_service::list_vendor_credit_rows(db, std::nullopt);
    require(list.has_value(), "list vendor credits");
    rows = list->size();
    benchmark::DoNotOptimize(list->data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// 20 uses: four credits on each of five invoices of one customer.
void BM_ApplyCustomerCreditsTwentyUses(benchmark::State& state) {
  auto& db = company();
  // A different seed from the loader's, so these dates don't replay its sequence. The generator
  // lives outside the loop and carries on from one iteration to the next.
  std::mt19937_64 rng(bench::kSeed + 1);
  for (auto _ : state) {
    // Each iteration needs its own credits and invoices because applying uses them up: a credit of
    // 50 would be spent after two uses of 25. Building them, and the list of uses, stays off the
    // clock.
    state.PauseTiming();
    std::vector<models::CreditUse> uses;
    for (int inv_no = 0; inv_no < 5; ++inv_no) {
      models::Invoice inv;
      inv.customer_id = busy_customer;
      inv.invoice_date = "2024-12-01";
      inv.due_date = "2024-12-31";
      inv.status = models::InvoiceStatus::Sent;
      models::InvoiceLineItem line;
      line.description = "Work";
      line.quantity = 1;
      line.unit_price = 400;
      inv.line_items.push_back(std::move(line));
      auto made = invoice_service::create_invoice(db, std::move(inv));
      require(made.has_value(), "invoice");
      for (int k = 0; k < kUses / 5; ++k) {
        models::CustomerCredit credit;
        credit.customer_id = busy_customer;
        credit.credit_date = date_of(rng);
        credit.amount = 50;
        auto id = credit_service::create_customer_credit(db, std::move(credit));
        require(id.has_value(), "credit to use");
        // Takes 25 of a credit of 50, and four such uses put 100 on an invoice of 400, so neither
        // the credit nor the invoice is exhausted.
        uses.push_back({*id, *made->id, 25});
      }
    }
    state.ResumeTiming();
    // Timing covers this one call, which receives all 20 uses together. A refusal stops the run
    // instead of being timed as a quick success.
    require(received_payment_service::apply_credit_uses(db, busy_customer, uses).has_value(), "apply uses");
  }
  bench::report_count(state, "uses", static_cast<double>(state.iterations()) * kUses);
}

}  // namespace

BENCHMARK(BM_ListCustomerCreditsAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListCustomerCreditsOneCustomer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListVendorCreditsAll)->Unit(benchmark::kMillisecond);
// Registered last because it changes the shared company: 50 iterations leave 1,000 more credits
// and 250 invoices on busy_customer, which would inflate the customer credit lists if they ran
// afterwards. The fixed count also bounds the untimed setup.
BENCHMARK(BM_ApplyCustomerCreditsTwentyUses)->Unit(benchmark::kMillisecond)->Iterations(50);
