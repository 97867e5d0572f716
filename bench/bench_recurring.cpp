// Recurring documents on a company of 1,000 customers and 300 vendors. Measured: the daily run
// over 1,000 recurring invoices due today next to 1,000 create_invoice calls making the same
// invoices (the run's floor: what it does beyond that is reading the templates, moving their run
// dates and checking that no other call issued them meanwhile); and a catch-up of 300 monthly
// recurring bills that each owe 36 periods (10,800 bills).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "common/clock.h"
#include "common/dates.h"
#include "db/database.h"
#include "models/ledger/recurring_templates.h"
#include "models/purchases/vendor.h"
#include "models/sales/customer.h"
#include "models/sales/recurring_invoice.h"
#include "services/ledger/account_service.h"
#include "services/documents/document_email.h"
#include "services/purchases/recurring_bill_service.h"
#include "services/purchases/vendor_service.h"
#include "services/sales/customer_service.h"
#include "services/sales/invoice_service.h"
#include "services/sales/recurring_invoice_service.h"
#include "services/security/session_secrets.h"

using namespace velquorn;

namespace {

constexpr int kTemplates = 1'000;
constexpr int kBillTemplates = 300;
constexpr int kOwedPeriods = 36;

using bench::require;

const std::string kInvoiceTemplate =
    R"({"line_items":[{"description":"Bookkeeping","quantity":1,"unit_price":100},)"
    R"({"description":"Payroll service","quantity":2,"unit_price":37.5}],)"
    R"("discount_percent":0,"tax_rate_id":null,"notes":"Thank you"})";

bench::SharedCompany shared_company([] {
  auto db = bench::open_company("recurring.db");
  auto c = db->lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  require(tx.has_value(), "begin");
  for (int i = 0; i < kTemplates; ++i) {
    models::Customer customer;
    customer.customer_number = fmt::format("C-{:04}", i);
    customer.company_name = fmt::format("Customer {}", i);
    customer.payment_terms = 30;
    require(customer_service::insert_customer(*db, customer).has_value(), "insert customer");
  }
  for (int i = 0; i < kBillTemplates; ++i) {
    models::Vendor vendor;
    vendor.company_name = fmt::format("Vendor {}", i);
    require(vendor_service::create_vendor(*db, vendor).has_value(), "insert vendor");
  }
  require(tx->commit().has_value(), "commit");
  return db;
});

db::Database& company() { return shared_company.get(); }

models::RecurringInvoice due_template(std::int64_t customer, const std::string& today) {
  models::RecurringInvoice r;
  r.customer_id = customer;
  r.start_date = today;
  r.next_run_date = today;
  r.template_data = kInvoiceTemplate;
  return r;
}

// One template per customer, all due today; the templates of an earlier iteration are gone.
void store_due_templates(db::Database& db) {
  const std::string today = clock::today_text();
  auto c = db.lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  require(tx.has_value(), "begin");
  require(c.exec("DELETE FROM recurring_invoices").has_value(), "clear templates");
  for (int i = 1; i <= kTemplates; ++i)
    require(recurring_invoice_service::insert_recurring_invoice(db, due_template(i, today)).has_value(),
            "insert template");
  require(tx->commit().has_value(), "commit templates");
}

void BM_ProcessRecurringInvoices(benchmark::State& state) {
  auto& db = company();
  security::SessionKey key;
  for (auto _ : state) {
    state.PauseTiming();
    store_due_templates(db);
    state.ResumeTiming();
    auto issued =
        recurring_invoice_service::run_due_recurring_invoices(db, key, {&email_service::send_entity_email});
    require(issued.has_value() && issued->size() == kTemplates, "the run issued every template");
  }
  bench::report_count(state, "invoices", static_cast<double>(state.iterations()) * kTemplates);
}

// The same 1,000 invoices, as the run would make them, each through create_invoice in its own
// transaction.
void BM_RecordInvoiceFloor(benchmark::State& state) {
  auto& db = company();
  const std::string today = clock::today_text();
  std::vector<models::Invoice> invoices;
  for (int i = 1; i <= kTemplates; ++i) {
    auto r = due_template(i, today);
    auto inv = recurring_invoice_service::preview_invoice(db, r);
    require(inv.has_value(), "preview");
    inv->invoice_number.clear();
    invoices.push_back(std::move(*inv));
  }
  for (auto _ : state) {
    for (const auto& inv : invoices) {
      auto made = invoice_service::create_invoice(db, inv);
      require(made.has_value(), "record invoice");
    }
  }
  bench::report_count(state, "invoices", static_cast<double>(state.iterations()) * kTemplates);
}

// 300 monthly templates whose next run is 36 months back: the catch-up raises every owed bill.
void BM_CatchUpRecurringBills(benchmark::State& state) {
  auto& db = company();
  const auto expense = account_service::find_system_account_id(db, "6400");
  require(expense.has_value(), "expense account");
  const auto today = dates::parse(clock::today_text());
  require(today.has_value(), "today");
  // The first of the month 35 months back: 36 runs up to and including this month's first.
  const auto first = std::chrono::year_month_day{today->year() / today->month() / std::chrono::day{1}} -
                     std::chrono::months{kOwedPeriods - 1};
  const std::string first_run = dates::format(first);
  std::size_t raised = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto c = db.lock();
      auto tx = db::Transaction::begin(c, "BEGIN");
      require(tx.has_value(), "begin");
      // The bills an earlier iteration raised stay (they name their template); the templates are
      // wound back to owe every period again.
      auto rewind = c.prepare("UPDATE recurring_bills SET next_run_date = ?1, last_run_date = NULL");
      require(rewind && rewind->bind_all(first_run).run(), "rewind templates");
      for (int i = static_cast<int>(c.changes()) + 1; i <= kBillTemplates; ++i) {
        models::RecurringBill r;
        r.name = fmt::format("Rent {}", i);
        r.vendor_id = i;
        r.next_run_date = first_run;
        models::BillLineItem line;
        line.account_id = *expense;
        line.description = "Rent";
        line.quantity = 1;
        line.unit_price = 1200;
        r.lines.push_back(line);
        require(recurring_bill_service::insert_recurring_bill(db, r).has_value(), "insert template");
      }
      require(tx->commit().has_value(), "commit templates");
    }
    state.ResumeTiming();
    auto bills = recurring_bill_service::catch_up_recurring_bills(db, clock::today_text());
    require(bills.has_value(), "catch-up");
    raised = bills->size();
  }
  require(raised == static_cast<std::size_t>(kBillTemplates) * kOwedPeriods, "every owed bill raised");
  bench::report_count(state, "bills", static_cast<double>(state.iterations() * raised));
}

}  // namespace

BENCHMARK(BM_ProcessRecurringInvoices)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RecordInvoiceFloor)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CatchUpRecurringBills)->Unit(benchmark::kMillisecond)->Iterations(2);
