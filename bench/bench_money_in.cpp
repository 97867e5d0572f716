// Money in on a large generated company: 20,000 customers and 100,000 sent invoices written
// through create_invoice, one customer with 500 open invoices, and 10,000 sales receipts waiting
// in Undeposited Funds. Measured: receiving a payment over three invoices (its own durable commit,
// posting and balance refresh included); the open invoices of the customer with 500; the
// undeposited list; one deposit of 1,000 waiting items; a page of sales receipts and of received
// payments.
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
#include "services/banking/deposit_service.h"
#include "services/ledger/account_service.h"
#include "services/sales/customer_service.h"
#include "services/sales/invoice_service.h"
#include "services/sales/received_payment_service.h"
#include "services/sales/sales_receipt_service.h"

using namespace velquorn;

namespace {

constexpr int kCustomers = 20'000;
constexpr int kInvoices = 100'000;
constexpr int kBusyCustomerInvoices = 500;
constexpr int kWaitingReceipts = 10'000;
constexpr int kDepositItems = 1'000;

using bench::require;

models::Invoice sent_invoice(std::int64_t customer, std::mt19937_64& rng, int i) {
  models::Invoice inv;
  inv.customer_id = customer;
  const int day = 1 + static_cast<int>(rng() % 28);
  const int month = 1 + static_cast<int>(rng() % 11);
  inv.invoice_date = fmt::format("2024-{:02}-{:02}", month, day);
  inv.due_date = fmt::format("2024-{:02}-{:02}", month + 1, day);
  inv.status = models::InvoiceStatus::Sent;
  models::InvoiceLineItem line;
  line.description = fmt::format("Work {}", i);
  line.quantity = 1;
  line.unit_price = static_cast<double>(1'000 + rng() % 50'000) / 100.0;
  inv.line_items.push_back(std::move(line));
  return inv;
}

std::int64_t busy_customer = 0;
std::int64_t bank_account = 0;

bench::SharedCompany shared_company([] {
  auto db = bench::open_company("money_in.db");
  std::mt19937_64 rng(bench::kSeed);
  auto c = db->lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  require(tx.has_value(), "begin");
  for (int i = 0; i <= kCustomers; ++i) {
    models::Customer customer;
    customer.customer_number = fmt::format("C-{:05}", i);
    customer.company_name = fmt::format("Customer {}", i);
    customer.payment_terms = 30;
    auto id = customer_service::insert_customer(*db, customer);
    require(id.has_value(), "insert customer");
    if (i == kCustomers) busy_customer = *id;
  }
  for (int i = 0; i < kInvoices; ++i)
    require(invoice_service::create_invoice(
                *db, sent_invoice(static_cast<std::int64_t>(1 + rng() % kCustomers), rng, i))
                .has_value(),
            "record invoice");
  for (int i = 0; i < kBusyCustomerInvoices; ++i)
    require(invoice_service::create_invoice(*db, sent_invoice(busy_customer, rng, kInvoices + i)).has_value(),
            "record busy invoice");
  auto income = account_service::find_system_account_id(*db, "4000");
  require(income.has_value(), "income account");
  for (int i = 0; i < kWaitingReceipts; ++i) {
    models::SalesReceipt r;
    r.customer_id = static_cast<std::int64_t>(1 + rng() % kCustomers);
    r.receipt_date = fmt::format("2024-{:02}-{:02}", 1 + i % 12, 1 + i % 28);
    r.amount = static_cast<double>(500 + rng() % 20'000) / 100.0;
    r.income_account_id = *income;
    require(sales_receipt_service::record_sales_receipt(*db, r).has_value(), "record receipt");
  }
  auto bank = c.prepare(
      "INSERT INTO bank_accounts (name, ledger_account_id) SELECT 'Operating', id FROM accounts "
      "WHERE account_number = '1010'");
  require(bank && bank->run(), "bank account");
  bank_account = c.last_insert_rowid();
  require(tx->commit().has_value(), "commit");
  return db;
});

db::Database& company() { return shared_company.get(); }

// A payment into Undeposited Funds over three fresh invoices of a customer drawn from `rng`;
// `number` counts the invoices written. Writing the invoices is left outside whatever is timed.
models::NewReceivedPayment payment_over_three_invoices(db::Database& db, std::mt19937_64& rng, int& number) {
  const auto customer = static_cast<std::int64_t>(1 + rng() % kCustomers);
  models::NewReceivedPayment p;
  p.customer_id = customer;
  p.payment_date = "2024-12-15";
  p.payment_method = "check";
  p.to_undeposited_funds = true;
  for (int k = 0; k < 3; ++k) {
    auto inv = invoice_service::create_invoice(db, sent_invoice(customer, rng, ++number));
    require(inv.has_value(), "invoice to pay");
    p.applications.push_back({*inv->id, inv->balance_due});
    p.amount += inv->balance_due;
  }
  return p;
}

// receive_customer_payment over three fresh invoices of one customer; the invoices are written
// outside the measured time.
void BM_ReceivePaymentOverThreeInvoices(benchmark::State& state) {
  auto& db = company();
  std::mt19937_64 rng(bench::kSeed + 1);
  int i = 2 * kInvoices;
  for (auto _ : state) {
    state.PauseTiming();
    const auto p = payment_over_three_invoices(db, rng, i);
    state.ResumeTiming();
    require(received_payment_service::record_customer_payment(db, p).has_value(), "receive payment");
  }
  bench::report_count(state, "payments", static_cast<double>(state.iterations()));
}

// Whether a payment costs more once thousands are on file: 4,500 payments recorded one after
// another, each timed alone, and the median CPU of the first and of the last 300 reported side by
// side (in ms); the time shown is the wall time of the payments alone. Both medians come from
// the same run, so both meet the same load. Registered last:
// the payments it leaves would otherwise lengthen the undeposited list the others read.
constexpr int kPilePayments = 4'500;
constexpr int kPileWindow = 300;

void BM_PaymentCostAsPaymentsPileUp(benchmark::State& state) {
  auto& db = company();
  std::mt19937_64 rng(bench::kSeed + 2);
  int number = 3 * kInvoices;
  for (auto _ : state) {
    std::vector<double> cpu;
    cpu.reserve(kPilePayments);
    double wall_ms = 0;
    for (int n = 0; n < kPilePayments; ++n) {
      const auto p = payment_over_three_invoices(db, rng, number);
      const auto spent = bench::measured([&] {
        require(received_payment_service::record_customer_payment(db, p).has_value(), "receive payment");
      });
      cpu.push_back(spent.cpu_ms);
      wall_ms += spent.wall_ms;
    }
    state.SetIterationTime(wall_ms / 1000.0);
    state.counters["first_cpu_ms"] =
        bench::median(std::vector<double>(cpu.begin(), cpu.begin() + kPileWindow));
    state.counters["last_cpu_ms"] = bench::median(std::vector<double>(cpu.end() - kPileWindow, cpu.end()));
  }
}

void BM_OpenInvoicesOfACustomerWith500(benchmark::State& state) {
  auto& db = company();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto list = received_payment_service::query_open_invoices_for_customer(db, busy_customer);
    require(list.has_value(), "open invoices");
    rows = list->size();
    benchmark::DoNotOptimize(list->data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_UndepositedList(benchmark::State& state) {
  auto& db = company();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto list = deposit_service::query_undeposited_items(db);
    require(list.has_value(), "undeposited list");
    rows = list->size();
    benchmark::DoNotOptimize(list->data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// One deposit of 1,000 waiting sales receipts; deleting it again (so the next round finds the
// same items waiting) is outside the measured time.
void BM_DepositOf1000Items(benchmark::State& state) {
  auto& db = company();
  for (auto _ : state) {
    state.PauseTiming();
    auto waiting = deposit_service::query_undeposited_items(db);
    require(waiting.has_value(), "waiting items");
    models::NewDeposit d;
    d.bank_account_id = bank_account;
    d.deposit_date = "2024-12-20";
    for (const auto& item : *waiting) {
      if (item.source_type != "sales_receipt") continue;
      d.items.push_back({item.source_type, item.source_id});
      if (d.items.size() == kDepositItems) break;
    }
    require(d.items.size() == kDepositItems, "enough waiting receipts");
    state.ResumeTiming();
    auto made = deposit_service::record_deposit(db, d);
    require(made.has_value(), "deposit");
    state.PauseTiming();
    require(deposit_service::remove_deposit(db, made->id).has_value(), "remove deposit");
    state.ResumeTiming();
  }
  bench::report_count(state, "deposited items", static_cast<double>(state.iterations()) * kDepositItems);
}

void BM_SalesReceiptsPage(benchmark::State& state) {
  auto& db = company();
  models::SalesReceiptFilter f;
  f.page = 3;
  f.per_page = 50;
  for (auto _ : state) {
    auto list = sales_receipt_service::query_sales_receipts(db, f);
    require(list.has_value() && list->size() == 50, "receipts page");
    benchmark::DoNotOptimize(list->data());
  }
}

void BM_ReceivedPaymentsPage(benchmark::State& state) {
  auto& db = company();
  for (auto _ : state) {
    auto list = received_payment_service::query_received_payments(db, std::nullopt, 50);
    require(list.has_value(), "payments page");
    benchmark::DoNotOptimize(list->data());
  }
}

}  // namespace

BENCHMARK(BM_ReceivePaymentOverThreeInvoices)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_OpenInvoicesOfACustomerWith500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndepositedList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DepositOf1000Items)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SalesReceiptsPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceivedPaymentsPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaymentCostAsPaymentsPileUp)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
