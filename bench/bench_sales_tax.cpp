// The sales tax report and a return's figures on a generated company: 100,000 posted invoices
// (each with one or two jurisdictions' tax rows), 20,000 cash sales and 5,000 customer credits
// with theirs, over three years, 2,000 customers on 30 rates in 20 jurisdictions. Each is timed
// for a month and for a year.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <utility>

#include <fmt/format.h>

#include "bench_support.h"
#include "db/database.h"
#include "services/sales_tax/sales_tax_report_service.h"

using namespace velquorn;
namespace rs = velquorn::sales_tax_report_service;

namespace {

using bench::require;

// The SQL in generate() repeats some of these counts as plain numbers (% 2000 for customers, % 20
// for jurisdictions, % 30 for rates), so a changed constant needs the same change there, or rows
// point at ids that were not generated.
constexpr int kInvoices = 100'000;
constexpr int kReceipts = 20'000;
constexpr int kCredits = 5'000;
constexpr int kCustomers = 2'000;
constexpr int kJurisdictions = 20;
constexpr int kRates = 30;

// The lock is held for one call only. A transaction still spans several calls, because BEGIN and
// COMMIT act on the connection.
void exec(db::Database& db, const std::string& sql) {
  auto c = db.lock();
  char* error = nullptr;
  const int rc = sqlite3_exec(c.raw(), sql.c_str(), nullptr, nullptr, &error);
  // Printed ahead of the check below, so the failing SQL, cut to 300 characters, is on stderr
  // first. SQLite allocates the message, hence sqlite3_free.
  if (rc != SQLITE_OK) {
    fmt::print(stderr, "{}\n{}\n", error ? error : "?", sql.substr(0, 300));
    sqlite3_free(error);
  }
  require(rc == SQLITE_OK, "generate");
}

// A prefix for a statement that ends in FROM n, which then sees i = 1 to n. The first row comes
// unconditionally, so n below 1 still yields one row.
std::string seq(int n) {
  return fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) ", n);
}

// Day `expr` (0 to 1095) of the three years from 2022, as a date.
std::string day_of(const std::string& expr) {
  // The parentheses matter: in SQLite || binds tighter than %, so a bare i % 1096 would be torn
  // apart. Day 0 is 2022-01-01 and day 1095 is 2024-12-31, 2024 being a leap year.
  return fmt::format("date('2022-01-01', '+' || ({}) || ' days')", expr);
}

std::unique_ptr<db::Database> generate() {
  auto db = bench::open_company("sales_tax.db");
  // One transaction around all the inserts, so they share a single commit. Order counts: tax rows
  // are selected from the documents inserted before them, and references are computed from i,
  // which takes ids to run from 1.
  exec(*db, "BEGIN");
  exec(*db, seq(kJurisdictions) +
                "INSERT INTO tax_jurisdictions (name, jurisdiction_type, tax_rate, is_active, "
                "filing_frequency) SELECT 'Jurisdiction ' || i, CASE i % 3 WHEN 0 THEN 'state' "
                "WHEN 1 THEN 'county' ELSE 'city' END, 1 + i % 7, i % 10 <> 0, 'monthly' FROM n");
  // Rate i points at jurisdiction i (the last ten at none); one of them is 0 %; rate 1 the default.
  exec(*db, seq(kRates) +
                "INSERT INTO tax_rates (name, rate, is_default, is_active, jurisdiction_id) "
                "SELECT 'Rate ' || i, CASE WHEN i = 5 THEN 0 ELSE 2 + i % 6 END, i = 1, 1, "
                "CASE WHEN i <= 20 THEN i END FROM n");
  // Every fifth customer has no rate; customer 7 gets rate 8, customer 31 wraps round to rate 2.
  exec(*db, seq(kCustomers) +
                "INSERT INTO customers (company_name, tax_rate_id) "
                "SELECT 'Customer ' || i, CASE WHEN i % 5 = 0 THEN NULL ELSE 1 + i % 30 END FROM n");
  // One entry shared by all the invoices, which find it by MAX(id), so it has to be in place
  // before them.
  exec(*db, "INSERT INTO journal_entries (entry_number, entry_date, is_posted) VALUES ('JE-BENCH', '2022-01-01', 1)");
  // Invoice 1234: customer 1235, day 138 (2022-05-19), subtotal 434, tax 26.04, total 460.04, no
  // rate of its own. Every fiftieth is a draft, and drafts get tax rows below as well.
  exec(*db, seq(kInvoices) +
                "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, "
                "subtotal, tax_amount, total, tax_rate_id, journal_entry_id) "
                "SELECT 'INV-' || i, 1 + i % 2000, " + day_of("i % 1096") + ", " + day_of("i % 1096") +
                ", CASE WHEN i % 50 = 0 THEN 'draft' ELSE 'sent' END, 100 + i % 900, "
                "round((100 + i % 900) * 0.06, 2), 100 + i % 900 + round((100 + i % 900) * 0.06, 2), "
                "CASE WHEN i % 4 = 0 THEN 1 + i % 30 END, (SELECT MAX(id) FROM journal_entries) FROM n");
  // Every invoice's home jurisdiction row, and a second jurisdiction on every seventh.
  exec(*db,
       "INSERT INTO sales_tax_collected (invoice_id, jurisdiction_id, taxable_amount, tax_amount, invoice_date) "
       "SELECT id, 1 + id % 20, subtotal, tax_amount, invoice_date FROM invoices");
  // The shift by 3 keeps the second jurisdiction apart from the home one: invoice 7 has 8 and 11.
  exec(*db,
       "INSERT INTO sales_tax_collected (invoice_id, jurisdiction_id, taxable_amount, tax_amount, invoice_date) "
       "SELECT id, 1 + (id + 3) % 20, subtotal / 4, round(subtotal / 4 * 0.01, 2), invoice_date "
       "FROM invoices WHERE id % 7 = 0");
  // The amount includes the tax: receipt 10 is 60 net plus 3.60, so 63.60. Every fortieth is
  // voided.
  exec(*db, seq(kReceipts) +
                "INSERT INTO sales_receipts (receipt_number, customer_id, receipt_date, amount, "
                "tax_amount, income_account_id, voided_at) "
                "SELECT 'SR-' || i, 1 + i % 2000, " + day_of("i % 1096") +
                ", 50 + i % 300 + round((50 + i % 300) * 0.06, 2), round((50 + i % 300) * 0.06, 2), "
                "(SELECT id FROM accounts WHERE account_number = '4000'), "
                "CASE WHEN i % 40 = 0 THEN '2024-01-01' END FROM n");
  // Taking the tax off the amount gives back the net figure as the taxable one; voided receipts
  // get their row too.
  exec(*db,
       "INSERT INTO sales_receipt_tax (receipt_id, jurisdiction_id, taxable_amount, tax_amount, receipt_date) "
       "SELECT id, 1 + id % 20, amount - tax_amount, tax_amount, receipt_date FROM sales_receipts");
  // Gross amounts again, and every twenty-fifth credit is a write-off.
  exec(*db, seq(kCredits) +
                "INSERT INTO customer_credits (credit_number, customer_id, credit_date, amount, "
                "tax_amount, is_write_off) SELECT 'CR-' || i, 1 + i % 2000, " + day_of("i % 1096") +
                ", 20 + i % 80 + round((20 + i % 80) * 0.06, 2), round((20 + i % 80) * 0.06, 2), "
                "i % 25 = 0 FROM n");
  exec(*db,
       "INSERT INTO customer_credit_tax (credit_id, jurisdiction_id, taxable_amount, tax_amount, credit_date) "
       "SELECT id, 1 + id % 20, amount - tax_amount, tax_amount, credit_date FROM customer_credits");
  exec(*db, "COMMIT");
  // Run once the tables are full, so that SQLite's query planner has statistics on the real row
  // counts.
  exec(*db, "ANALYZE");
  return db;
}

bench::SharedCompany company(generate);

// Both spans lie in the last generated year. With 91 invoices on each of these days, June covers
// 2,730 and the year 33,306, drafts included.
std::pair<std::string, std::string> span(bool year) {
  return year ? std::pair<std::string, std::string>{"2024-01-01", "2024-12-31"}
              : std::pair<std::string, std::string>{"2024-06-01", "2024-06-30"};
}

void BM_SalesTaxReport(benchmark::State& state, bool year) {
  const auto [start, end] = span(year);
  // Fetched ahead of the loop, which keeps this call out of the timing.
  auto& db = company.get();
  for (auto _ : state) {
    auto r = rs::build_sales_tax_report(db, start, end);
    require(r.has_value(), "report");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK_CAPTURE(BM_SalesTaxReport, month, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SalesTaxReport, year, true)->Unit(benchmark::kMillisecond);

// Takes the same spans on the same company as the report, so the two timings can be set side by
// side.
void BM_FilingFigures(benchmark::State& state, bool year) {
  const auto [start, end] = span(year);
  auto& db = company.get();
  for (auto _ : state) {
    auto r = rs::build_sales_tax_filing_report(db, 3, start, end);
    require(r.has_value(), "figures");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK_CAPTURE(BM_FilingFigures, month, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilingFigures, year, true)->Unit(benchmark::kMillisecond);

}  // namespace
