// The listing reports on a large generated company: three years of books ending this month,
// 250,000 journal entries (1,000,000 lines), 50,000 invoices with 100,000 lines and their
// payments, 20,000 bills with their lines and payments, 5,000 sales receipts and 500 pay runs of
// 20 paychecks, all written as rows; then the file's cash-basis days are brought up to date, as
// opening the company does before any report runs. Each report is timed for a month and for a
// year (at the start and at the end of the books where that matters), and each benchmark reports
// the process's peak resident memory and how much the report raised it.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "bench_support.h"
#include "common/json_writer.h"
#include "common/reply_outlet.h"
#include "db/database.h"
#include "services/reports/custom_transaction_window.h"
#include "services/reports/dashboard_service.h"
#include "services/reports/report_service.h"

using namespace velquorn;
namespace rs = velquorn::report_service;

namespace {

using bench::require;

constexpr int kEntries = 250'000;
constexpr int kInvoices = 50'000;
constexpr int kBills = 20'000;
constexpr int kReceipts = 5'000;
constexpr int kPayRuns = 500;
constexpr int kCustomers = 2'000;
constexpr int kVendors = 500;

void exec(db::Database& db, const std::string& sql) {
  auto c = db.lock();
  char* error = nullptr;
  const int rc = sqlite3_exec(c.raw(), sql.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    fmt::print(stderr, "{}\n{}\n", error ? error : "?", sql.substr(0, 300));
    sqlite3_free(error);
  }
  require(rc == SQLITE_OK, "generate");
}

// Day `expr` (0 to 1095) of the three years that end with this month, as a date.
std::string day_of(const std::string& expr) {
  return fmt::format("date('now', 'start of month', '-35 months', '+' || ({}) || ' days')", expr);
}

std::unique_ptr<db::Database> generate() {
  auto db = bench::open_company("listings.db");
  auto seq = [](int n) {
    return fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                       "WHERE i < {}) ",
                       n);
  };
  auto acct = [](const char* number) {
    return fmt::format("(SELECT id FROM accounts WHERE account_number = '{}')", number);
  };
  exec(*db, "BEGIN");
  exec(*db, seq(kCustomers) +
                "INSERT INTO customers (company_name, first_name, last_name) "
                "SELECT CASE WHEN i % 10 = 0 THEN NULL ELSE 'Customer ' || i END, "
                "'First' || i, 'Last' || i FROM n");
  exec(*db, seq(kVendors) + "INSERT INTO vendors (company_name) SELECT 'Vendor ' || i FROM n");
  exec(*db, seq(50) + "INSERT INTO employees (first_name, last_name, pay_rate) "
                      "SELECT 'Emp' || i, 'Loyee' || (i % 7), 25 FROM n");
  exec(*db, seq(200) + "INSERT INTO products (name, sku, cost_price, income_account_id) "
                       "SELECT 'Product ' || i, 'P-' || i, 2 + i % 40, " +
                acct("4000") + " FROM n");
  exec(*db, seq(50) + "INSERT INTO services (name, code, income_account_id) "
                      "SELECT 'Service ' || i, 'S-' || i, " +
                acct("4100") + " FROM n");
  exec(*db, seq(100) + "INSERT INTO projects (name) SELECT 'Project ' || i FROM n");
  exec(*db, seq(5) + "INSERT INTO classes (name) SELECT 'Class ' || i FROM n");
  exec(*db,
       "INSERT INTO bank_accounts (name, ledger_account_id) VALUES ('Operating', " +
           acct("1010") + ")");

  // Journal entries in date order; a third tied to a vendor, a tenth written in the register.
  exec(*db, seq(kEntries) +
                "INSERT INTO journal_entries (entry_number, entry_date, description, source_type, "
                "is_posted, vendor_id) SELECT 'G-' || i, " +
                day_of(fmt::format("(i - 1) * 1096 / {}", kEntries)) +
                ", 'Generated ' || i, CASE i % 10 WHEN 0 THEN 'bank_register' "
                "WHEN 1 THEN 'manual' ELSE NULL END, 1, "
                "CASE WHEN i % 3 = 0 THEN 1 + i % " +
                std::to_string(kVendors) + " END FROM n");
  exec(*db,
       "INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, "
       "credit_amount, line_order, class_id) "
       "SELECT je.id, CASE k.k WHEN 1 THEN CASE je.id % 3 WHEN 0 THEN " +
           acct("6200") + " WHEN 1 THEN " + acct("6300") + " ELSE " + acct("6400") +
           " END WHEN 2 THEN " + acct("1010") + " WHEN 3 THEN " + acct("1010") + " ELSE " +
           acct("4000") +
           " END, CASE WHEN k.k = 1 THEN 'Line' END, "
           "CASE k.k WHEN 1 THEN je.id % 997 + 10.25 WHEN 3 THEN je.id % 491 + 5.5 ELSE 0 END, "
           "CASE k.k WHEN 2 THEN je.id % 997 + 10.25 WHEN 4 THEN je.id % 491 + 5.5 ELSE 0 END, "
           "k.k, CASE WHEN k.k = 1 THEN 1 + je.id % 5 END "
           "FROM journal_entries je CROSS JOIN (SELECT 1 AS k UNION ALL SELECT 2 UNION ALL "
           "SELECT 3 UNION ALL SELECT 4) k");
  exec(*db,
       "INSERT INTO bank_register_details (journal_entry_id, bank_account_id, entry_type, "
       "check_number, memo) SELECT id, 1, 'check', CAST(id AS TEXT), 'Memo' "
       "FROM journal_entries WHERE source_type = 'bank_register'");
  exec(*db,
       "UPDATE accounts SET current_balance = COALESCE((SELECT SUM(debit_amount - credit_amount) "
       "FROM journal_entry_lines WHERE account_id = accounts.id), 0)");

  // Invoices: a twentieth void, a twentieth draft, a fifth partly paid, the rest paid.
  exec(*db, seq(kInvoices) +
                "INSERT INTO invoices (invoice_number, customer_id, project_id, invoice_date, "
                "due_date, status, subtotal, discount_amount, freight_amount, late_fee_amount, "
                "total, amount_paid, balance_due) "
                "SELECT 'INV-' || i, 1 + i % " +
                std::to_string(kCustomers) + ", CASE WHEN i % 50 = 0 THEN 1 + i % 100 END, d, " +
                "date(d, '+30 days'), st, sub, disc, fr, 0, sub - disc + fr + sub * 0.08, "
                "CASE st WHEN 'paid' THEN sub - disc + fr + sub * 0.08 WHEN 'partial' "
                "THEN (sub - disc + fr + sub * 0.08) / 2 ELSE 0 END, "
                "CASE st WHEN 'paid' THEN 0 WHEN 'partial' THEN (sub - disc + fr + sub * 0.08) / 2 "
                "ELSE sub - disc + fr + sub * 0.08 END "
                "FROM (SELECT i, " +
                day_of(fmt::format("(i - 1) * 1096 / {}", kInvoices)) +
                " AS d, CASE i % 20 WHEN 0 THEN 'void' WHEN 1 THEN 'draft' ELSE "
                "CASE WHEN i % 5 = 2 THEN 'partial' ELSE 'paid' END END AS st, "
                "100 + i % 900 AS sub, CASE WHEN i % 4 = 0 THEN 5 ELSE 0 END AS disc, "
                "i % 7 AS fr FROM n)");
  exec(*db,
       "INSERT INTO invoice_line_items (invoice_id, product_id, service_id, description, "
       "quantity, line_total, tax_amount) "
       "SELECT i.id, CASE k.k WHEN 1 THEN 1 + i.id % 200 END, CASE k.k WHEN 2 THEN 1 + i.id % 50 "
       "END, 'Item', 1 + i.id % 5, i.subtotal * CASE k.k WHEN 1 THEN 0.6 ELSE 0.4 END, "
       "i.subtotal * 0.08 * CASE k.k WHEN 1 THEN 0.6 ELSE 0.4 END "
       "FROM invoices i CROSS JOIN (SELECT 1 AS k UNION ALL SELECT 2) k");
  exec(*db,
       "INSERT INTO payments (invoice_id, payment_date, amount) "
       "SELECT id, date(invoice_date, '+10 days'), amount_paid FROM invoices "
       "WHERE status IN ('paid', 'partial')");
  exec(*db, seq(kReceipts) +
                "INSERT INTO sales_receipts (receipt_number, customer_id, receipt_date, amount, "
                "income_account_id) SELECT 'SR-' || i, 1 + i % " +
                std::to_string(kCustomers) + ", " +
                day_of(fmt::format("(i - 1) * 1096 / {}", kReceipts)) + ", 20 + i % 80, " +
                acct("4000") + " FROM n");

  // Bills: 70% supplies, 30% stock; the same share of statuses as the invoices.
  exec(*db, seq(kBills) +
                "INSERT INTO bills (bill_number, vendor_id, project_id, bill_date, due_date, "
                "status, total, amount_paid, balance_due, notes) "
                "SELECT 'B-' || i, 1 + i % " +
                std::to_string(kVendors) +
                ", CASE WHEN i % 40 = 0 THEN 1 + i % 100 END, d, date(d, '+30 days'), st, t, "
                "CASE st WHEN 'paid' THEN t WHEN 'partial' THEN t / 2 ELSE 0 END, "
                "CASE st WHEN 'paid' THEN 0 WHEN 'partial' THEN t / 2 ELSE t END, 'Notes' "
                "FROM (SELECT i, " +
                day_of(fmt::format("(i - 1) * 1096 / {}", kBills)) +
                " AS d, CASE i % 20 WHEN 0 THEN 'void' ELSE CASE WHEN i % 5 = 2 THEN 'partial' "
                "WHEN i % 5 = 3 THEN 'unpaid' ELSE 'paid' END END AS st, 50 + i % 450 AS t "
                "FROM n)");
  exec(*db,
       "INSERT INTO bill_line_items (bill_id, account_id, description, line_total) "
       "SELECT b.id, CASE k.k WHEN 1 THEN " +
           acct("6400") + " ELSE " + acct("1200") +
           " END, 'Item', b.total * CASE k.k WHEN 1 THEN 0.7 ELSE 0.3 END "
           "FROM bills b CROSS JOIN (SELECT 1 AS k UNION ALL SELECT 2) k");
  exec(*db,
       "INSERT INTO bill_payments (bill_id, payment_date, amount) "
       "SELECT id, date(bill_date, '+15 days'), amount_paid FROM bills "
       "WHERE status IN ('paid', 'partial')");

  exec(*db, seq(kPayRuns) +
                "INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, "
                "pay_date, status, total_gross_pay, total_employer_taxes) "
                "SELECT 'PR-' || i, d, d, d, CASE WHEN i % 25 = 0 THEN 'void' ELSE 'processed' "
                "END, 20 * 1500, 20 * 120 FROM (SELECT i, " +
                day_of(fmt::format("(i - 1) * 1096 / {}", kPayRuns)) + " AS d FROM n)");
  exec(*db,
       "INSERT INTO payroll_items (pay_run_id, employee_id, regular_hours, gross_pay, "
       "federal_tax, state_tax, social_security, medicare, total_deductions, net_pay, "
       "employer_social_security, employer_medicare, employer_futa, employer_suta, "
       "health_insurance, check_number) "
       "SELECT r.id, 1 + (r.id * 20 + k.k) % 50, 80, 1500, 150, 40, 93, 21.75, 304.75, "
       "1195.25, 93, 21.75, 3, 2.25, 25, CASE WHEN k.k % 2 = 0 THEN CAST(r.id * 100 + k.k AS "
       "TEXT) END FROM pay_runs r CROSS JOIN (" +
           seq(20) + "SELECT i AS k FROM n) k");
  exec(*db, seq(5000) +
                "INSERT INTO time_entries (entry_date, duration_minutes, project_id, "
                "hourly_rate, is_billable, is_billed) SELECT " +
                day_of("i % 1096") + ", 30 + i % 90, 1 + i % 100, 80, 1, i % 2 FROM n");
  exec(*db, "COMMIT");
  exec(*db, "ANALYZE");
  // Opening the company brings the cash-basis days the file keeps up to date before any report
  // runs; the cash figures are measured as a user sees them after that, not gathering the books.
  require(rs::file_cash_basis_days(*db).has_value(), "the file's cash-basis days");
  return db;
}

bench::SharedCompany company(generate);

// Dates of the generated books: its first month, its last full month, its last twelve months.
struct Periods {
  std::string first_start, first_end, last_start, last_end, year_start, year_end;
};
const Periods& periods() {
  static const Periods p = [] {
    auto& db = company.get();
    auto c = db.lock();
    auto st = c.prepare(
        "SELECT date('now', 'start of month', '-35 months'), "
        "date('now', 'start of month', '-34 months', '-1 day'), "
        "date('now', 'start of month', '-1 month'), date('now', 'start of month', '-1 day'), "
        "date('now', 'start of month', '-12 months'), date('now', 'start of month', '-1 day')");
    require(st.has_value() && st->step().value_or(false), "periods");
    return Periods{*st->get_text(0), *st->get_text(1), *st->get_text(2),
                   *st->get_text(3), *st->get_text(4), *st->get_text(5)};
  }();
  return p;
}

long peak_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Runs `body` once per iteration and reports the peak resident memory after the runs and how
// far the runs raised it.
template <class Body>
void measure(benchmark::State& state, Body body) {
  company.get();
  periods();
  const long before = peak_rss_kib();
  for (auto _ : state) {
    auto r = body();
    require(r.has_value(), "report");
    benchmark::DoNotOptimize(r);
  }
  const long after = peak_rss_kib();
  state.counters["peak_MiB"] = static_cast<double>(after) / 1024.0;
  state.counters["raised_MiB"] = static_cast<double>(after - before) / 1024.0;
}

enum class Span { FirstMonth, LastMonth, LastYear };
std::pair<std::string, std::string> span(Span s) {
  const auto& p = periods();
  switch (s) {
    case Span::FirstMonth: return {p.first_start, p.first_end};
    case Span::LastMonth: return {p.last_start, p.last_end};
    case Span::LastYear: return {p.year_start, p.year_end};
  }
  return {};
}

void BM_IncomeByCustomer(benchmark::State& state, Span s, bool cash) {
  const auto [start, end] = span(s);
  measure(state, [&] {
    return cash ? rs::build_income_by_customer_cash(company.get(), start, end)
                : rs::build_income_by_customer_accrual(company.get(), start, end);
  });
}
BENCHMARK_CAPTURE(BM_IncomeByCustomer, accrual_first_month, Span::FirstMonth, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IncomeByCustomer, accrual_last_month, Span::LastMonth, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IncomeByCustomer, accrual_year, Span::LastYear, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IncomeByCustomer, cash_first_month, Span::FirstMonth, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IncomeByCustomer, cash_last_month, Span::LastMonth, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IncomeByCustomer, cash_year, Span::LastYear, true)->Unit(benchmark::kMillisecond);

void BM_ExpenseByVendor(benchmark::State& state, Span s, bool cash) {
  const auto [start, end] = span(s);
  measure(state, [&] { return rs::build_expense_by_vendor(company.get(), start, end, cash); });
}
BENCHMARK_CAPTURE(BM_ExpenseByVendor, accrual_first_month, Span::FirstMonth, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExpenseByVendor, accrual_last_month, Span::LastMonth, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExpenseByVendor, accrual_year, Span::LastYear, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExpenseByVendor, cash_first_month, Span::FirstMonth, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExpenseByVendor, cash_last_month, Span::LastMonth, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExpenseByVendor, cash_year, Span::LastYear, true)->Unit(benchmark::kMillisecond);

void BM_VendorExpenseTransactions(benchmark::State& state, Span s, bool cash) {
  const auto [start, end] = span(s);
  measure(state, [&] {
    return rs::build_vendor_expense_transactions(company.get(), 7, start, end, cash);
  });
}
BENCHMARK_CAPTURE(BM_VendorExpenseTransactions, cash_last_month, Span::LastMonth, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VendorExpenseTransactions, accrual_year, Span::LastYear, false)->Unit(benchmark::kMillisecond);

// A text column read straight from SQLite, for the floors the reports are measured against.
std::string text(sqlite3_stmt* st, int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, col)))
           : std::string();
}

// A bare statement of a floor, prepared with the period's start bound to ?1 and its end to ?2;
// the caller finalizes it.
sqlite3_stmt* period_statement(sqlite3* db, const char* sql, const std::string& start,
                               const std::string& end) {
  sqlite3_stmt* st = nullptr;
  require(sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK, "prepare");
  sqlite3_bind_text(st, 1, start.c_str(), -1, SQLITE_STATIC);
  sqlite3_bind_text(st, 2, end.c_str(), -1, SQLITE_STATIC);
  return st;
}

// The floor under a vendor's transactions on the accrual basis: its bills of the period and its
// own entries' expense lines, each read by one bare statement into the same rows, without the
// vendor credits' and reversals' vendors or the register details.
void BM_VendorExpenseTransactionsFloor(benchmark::State& state, Span s) {
  const auto [start, end] = span(s);
  measure(state, [&] {
    std::vector<rs::VendorExpenseRow> out;
    auto c = company.get().lock();
    auto read = [&](const char* sql, auto&& fill) {
      sqlite3_stmt* st = period_statement(c.raw(), sql, start, end);
      sqlite3_bind_int64(st, 3, 7);
      while (sqlite3_step(st) == SQLITE_ROW) {
        rs::VendorExpenseRow row;
        fill(st, row);
        out.push_back(std::move(row));
      }
      sqlite3_finalize(st);
    };
    read("SELECT b.id, b.bill_date, b.bill_number, b.notes, b.total, b.total - b.balance_due, "
         "b.balance_due FROM bills b WHERE b.vendor_id = ?3 AND b.bill_date >= ?1 "
         "AND b.bill_date <= ?2 AND COALESCE(b.status, '') <> 'void'",
         [&](sqlite3_stmt* st, rs::VendorExpenseRow& r) {
           r.kind = "Bill";
           r.bill_id = sqlite3_column_int64(st, 0);
           r.date = text(st, 1);
           r.number = text(st, 2);
           if (sqlite3_column_type(st, 3) != SQLITE_NULL) r.memo = text(st, 3);
           r.amount = sqlite3_column_double(st, 4);
           r.paid = sqlite3_column_double(st, 5);
           r.outstanding = sqlite3_column_double(st, 6);
         });
    read("SELECT je.id, je.entry_date, je.entry_number, je.description, "
         "(SELECT SUM(l.debit_amount - l.credit_amount) FROM journal_entry_lines l "
         "JOIN accounts a ON a.id = l.account_id JOIN account_types at ON at.id = a.account_type_id "
         "WHERE l.journal_entry_id = je.id AND at.category = 'expense') "
         "FROM journal_entries je WHERE je.vendor_id = ?3 AND je.entry_date >= ?1 "
         "AND je.entry_date <= ?2",
         [&](sqlite3_stmt* st, rs::VendorExpenseRow& r) {
           r.kind = "Journal entry";
           r.journal_entry_id = sqlite3_column_int64(st, 0);
           r.date = text(st, 1);
           r.number = text(st, 2);
           r.memo = text(st, 3);
           r.amount = r.paid = sqlite3_column_double(st, 4);
         });
    return Result<std::vector<rs::VendorExpenseRow>>(std::move(out));
  });
}
BENCHMARK_CAPTURE(BM_VendorExpenseTransactionsFloor, accrual_year, Span::LastYear)->Unit(benchmark::kMillisecond);

// The floor under expense by vendor: the rows the report reads, each by one bare statement
// through SQLite's own calls, summed per vendor into its line, without the vendor credits' and
// reversals' vendors, the per-account cost groups of a bill or the register details. Accrual:
// the period's bills and each vendor entry's expense lines. Cash: the period's bill payments and
// settled bills with the expense part of their bills' lines, and each vendor entry's expense
// lines when it moves a bank or card account.
void BM_ExpenseByVendorFloor(benchmark::State& state, Span s, bool cash) {
  const auto [start, end] = span(s);
  measure(state, [&] {
    std::map<std::int64_t, rs::VendorExpenseTotals> by_vendor;
    auto c = company.get().lock();
    auto read = [&](const char* sql, auto&& fill) {
      sqlite3_stmt* st = period_statement(c.raw(), sql, start, end);
      while (sqlite3_step(st) == SQLITE_ROW) fill(st, by_vendor[sqlite3_column_int64(st, 0)]);
      sqlite3_finalize(st);
    };
#define VQ_FLOOR_EXPENSE_ACCOUNTS                                                             \
  "(SELECT a.id FROM accounts a JOIN account_types at ON at.id = a.account_type_id "          \
  "WHERE at.category = 'expense')"
#define VQ_FLOOR_ENTRIES(expense)                                                             \
  "SELECT je.vendor_id, " expense " FROM journal_entries je WHERE je.entry_date >= ?1 "        \
  "AND je.entry_date <= ?2 AND je.is_posted = 1 AND je.vendor_id IS NOT NULL "                \
  "AND (+je.source_type IS NULL OR +je.source_type IN ('', 'manual', 'sales_receipt', "        \
  "'bank_register', 'bank_transaction', 'deposit', 'returned_check', "                      \
  "'returned_received_payment', 'mileage_reimbursement'))"
    auto entry = [](sqlite3_stmt* st, rs::VendorExpenseTotals& t) {
      if (sqlite3_column_type(st, 1) == SQLITE_NULL) return;
      const double amount = sqlite3_column_double(st, 1);
      t.other_count += 1;
      t.other_amount += amount;
      t.total_amount += amount;
      t.paid_amount += amount;
    };
    auto share = [](sqlite3_stmt* st, rs::VendorExpenseTotals& t) {
      const double total = sqlite3_column_double(st, 2);
      if (total <= 0.005) return;
      const double amount = sqlite3_column_double(st, 1) / total * sqlite3_column_double(st, 3);
      t.total_amount += amount;
      t.paid_amount += amount;
    };
    if (cash) {
      read("SELECT b.vendor_id, bp.amount, b.total, (SELECT SUM(bli.line_total) "
           "FROM bill_line_items bli WHERE bli.bill_id = b.id AND +bli.account_id IN "
           VQ_FLOOR_EXPENSE_ACCOUNTS ") FROM bill_payments bp JOIN bills b ON b.id = bp.bill_id "
           "WHERE bp.payment_date >= ?1 AND bp.payment_date <= ?2",
           [&](sqlite3_stmt* st, rs::VendorExpenseTotals& t) {
             t.bill_count += 1;
             share(st, t);
           });
      read("SELECT vendor_id, unpaid, total, CASE WHEN unpaid > 0.005 THEN (SELECT "
           "SUM(bli.line_total) FROM bill_line_items bli WHERE bli.bill_id = id "
           "AND +bli.account_id IN " VQ_FLOOR_EXPENSE_ACCOUNTS ") END FROM (SELECT b.id, "
           "b.vendor_id, b.total, b.amount_paid - COALESCE((SELECT SUM(bp.amount) "
           "FROM bill_payments bp WHERE bp.bill_id = b.id), 0) AS unpaid FROM bills b "
           "WHERE b.status IN ('paid', 'partial') AND b.bill_date >= ?1 AND b.bill_date <= ?2)",
           [&](sqlite3_stmt* st, rs::VendorExpenseTotals& t) {
             if (sqlite3_column_double(st, 1) > 0.005) share(st, t);
           });
      read(VQ_FLOOR_ENTRIES(
               "(SELECT CASE WHEN MAX(+l.account_id IN (SELECT id FROM accounts "
               "WHERE account_type_id IN (1, 7))) THEN SUM(CASE WHEN +l.account_id IN "
               VQ_FLOOR_EXPENSE_ACCOUNTS " THEN l.debit_amount - l.credit_amount END) END "
               "FROM journal_entry_lines l WHERE l.journal_entry_id = je.id AND l.account_id > 0)"),
           entry);
    } else {
      read("SELECT vendor_id, total, balance_due FROM bills WHERE bill_date >= ?1 "
           "AND bill_date <= ?2 AND COALESCE(status, '') <> 'void'",
           [](sqlite3_stmt* st, rs::VendorExpenseTotals& t) {
             const double total = sqlite3_column_double(st, 1);
             const double due = sqlite3_column_double(st, 2);
             t.bill_count += 1;
             t.total_amount += total;
             t.paid_amount += total - due;
             t.outstanding += due;
           });
      read(VQ_FLOOR_ENTRIES("(SELECT SUM(l.debit_amount - l.credit_amount) "
                            "FROM journal_entry_lines l WHERE l.journal_entry_id = je.id "
                            "AND l.account_id > 0 AND +l.account_id IN "
                            VQ_FLOOR_EXPENSE_ACCOUNTS ")"),
           entry);
    }
#undef VQ_FLOOR_ENTRIES
#undef VQ_FLOOR_EXPENSE_ACCOUNTS
    rs::ExpenseByVendorReport out;
    sqlite3_stmt* names = nullptr;
    require(sqlite3_prepare_v2(c.raw(), "SELECT id, company_name FROM vendors", -1, &names,
                               nullptr) == SQLITE_OK,
            "prepare");
    while (sqlite3_step(names) == SQLITE_ROW) {
      auto it = by_vendor.find(sqlite3_column_int64(names, 0));
      if (it == by_vendor.end()) continue;
      it->second.vendor_id = it->first;
      it->second.vendor_name = text(names, 1);
      out.total_expenses += it->second.total_amount;
      out.vendors.push_back(std::move(it->second));
    }
    sqlite3_finalize(names);
    std::ranges::stable_sort(out.vendors, std::greater<>(), &rs::VendorExpenseTotals::total_amount);
    return Result<rs::ExpenseByVendorReport>(std::move(out));
  });
}
BENCHMARK_CAPTURE(BM_ExpenseByVendorFloor, accrual_year, Span::LastYear, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExpenseByVendorFloor, cash_year, Span::LastYear, true)->Unit(benchmark::kMillisecond);

// The reply's text handed on as it is written, as the loopback server takes it; the pieces are
// counted and dropped.
struct TakenText {
  std::size_t bytes = 0;
  ReplyOutlet outlet{[this](std::string_view piece) {
    bytes += piece.size();
    return true;
  }};
};

// The report as its command answers it: the JSON text written while the lines are read.
void BM_CustomTransactions(benchmark::State& state, Span s, bool one_account) {
  const auto [start, end] = span(s);
  std::size_t bytes = 0;
  measure(state, [&] {
    TakenText taken;
    auto r = rs::custom_transaction_report_text(
        company.get(), start, end,
        one_account ? std::optional<std::int64_t>(1) : std::nullopt, std::nullopt,
        std::string("month"));
    if (r) bytes = taken.bytes + r->text.size();
    return r;
  });
  state.counters["reply_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK_CAPTURE(BM_CustomTransactions, first_month, Span::FirstMonth, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CustomTransactions, last_month, Span::LastMonth, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CustomTransactions, last_month_one_account, Span::LastMonth, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CustomTransactions, year, Span::LastYear, false)->Unit(benchmark::kMillisecond);

// The report as its screen asks it, 100 rows at a time: the first window of a request not asked
// before (its marks along the lines read first; two requests taken in turn so that neither is
// kept), and the next window of a request already asked (its marks kept).
void BM_CustomTransactionWindow(benchmark::State& state, Span s, bool kept) {
  const auto [start, end] = span(s);
  const models::RowWindow first{0, 100}, next{100, 100};
  const auto ask = [&](bool grouped, const models::RowWindow& w) {
    return rs::custom_transaction_window(company.get(), start, end, std::nullopt, std::nullopt,
                                         grouped ? std::optional<std::string>("month") : std::nullopt, w);
  };
  if (kept) require(ask(true, first).has_value(), "the first window");
  int turn = 0;
  measure(state, [&] { return kept ? ask(true, next) : ask(++turn % 2 == 0, first); });
}
BENCHMARK_CAPTURE(BM_CustomTransactionWindow, last_month_first, Span::LastMonth, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CustomTransactionWindow, last_month_next, Span::LastMonth, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CustomTransactionWindow, year_first, Span::LastYear, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CustomTransactionWindow, year_next, Span::LastYear, true)->Unit(benchmark::kMillisecond);

// The period's lines read by one bare statement through SQLite's own calls into a row, with no
// filter, grouping or totals; `take(row)` gets each. The floors under the report are built on it.
template <class Take>
void each_floor_row(const std::string& start, const std::string& end, Take take) {
  auto c = company.get().lock();
  sqlite3_stmt* st = nullptr;
  require(sqlite3_prepare_v2(
              c.raw(),
              "SELECT je.entry_date, a.account_number, a.name, "
              "COALESCE(NULLIF(l.description, ''), NULLIF(je.description, ''), ''), "
              "COALESCE(NULLIF(je.source_type, ''), 'manual'), l.debit_amount, "
              "l.credit_amount, cl.name FROM journal_entries je "
              "JOIN journal_entry_lines l ON l.journal_entry_id = je.id "
              "JOIN accounts a ON a.id = l.account_id LEFT JOIN classes cl ON cl.id = l.class_id "
              "WHERE je.entry_date >= ?1 AND je.entry_date <= ?2 "
              "ORDER BY je.entry_date, je.id, l.line_order",
              -1, &st, nullptr) == SQLITE_OK,
          "prepare");
  sqlite3_bind_text(st, 1, start.c_str(), -1, SQLITE_STATIC);
  sqlite3_bind_text(st, 2, end.c_str(), -1, SQLITE_STATIC);
  while (sqlite3_step(st) == SQLITE_ROW) {
    rs::CustomTransactionRow row;
    row.entry_date = text(st, 0);
    row.account_number = text(st, 1);
    row.account_name = text(st, 2);
    row.description = text(st, 3);
    row.source_type = text(st, 4);
    row.debit = sqlite3_column_double(st, 5);
    row.credit = sqlite3_column_double(st, 6);
    if (sqlite3_column_type(st, 7) != SQLITE_NULL) row.class_name = text(st, 7);
    row.group = row.entry_date.substr(0, 7);
    take(std::move(row));
  }
  sqlite3_finalize(st);
}

// The floor under the report's rows: every row kept, as the report once held them.
void BM_CustomTransactionsFloor(benchmark::State& state, Span s) {
  const auto [start, end] = span(s);
  measure(state, [&] {
    rs::CustomTransactionReport out;
    each_floor_row(start, end, [&](rs::CustomTransactionRow&& row) { out.rows.push_back(std::move(row)); });
    return Result<rs::CustomTransactionReport>(std::move(out));
  });
}
BENCHMARK_CAPTURE(BM_CustomTransactionsFloor, last_month, Span::LastMonth)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CustomTransactionsFloor, year, Span::LastYear)->Unit(benchmark::kMillisecond);

// The floor under the report's reply, which is what the report is measured against: each row
// written as JSON by the same writer into text handed on as it grows.
void BM_CustomTransactionsTextFloor(benchmark::State& state, Span s) {
  const auto [start, end] = span(s);
  measure(state, [&] {
    TakenText taken;
    JsonText out;
    JsonWriter w(out.text);
    w.begin_array();
    each_floor_row(start, end, [&](rs::CustomTransactionRow&& row) {
      w.write(row);
      ReplyOutlet::pass_on(out.text);
    });
    w.end_array();
    return Result<JsonText>(std::move(out));
  });
}
BENCHMARK_CAPTURE(BM_CustomTransactionsTextFloor, last_month, Span::LastMonth)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CustomTransactionsTextFloor, year, Span::LastYear)->Unit(benchmark::kMillisecond);

void BM_ProfitMargin(benchmark::State& state, Span s) {
  const auto [start, end] = span(s);
  measure(state, [&] { return rs::build_profit_margin_report(company.get(), start, end); });
}
BENCHMARK_CAPTURE(BM_ProfitMargin, last_month, Span::LastMonth)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProfitMargin, year, Span::LastYear)->Unit(benchmark::kMillisecond);

void BM_ProjectProfitability(benchmark::State& state) {
  measure(state, [&] { return rs::build_project_profitability(company.get(), 50); });
}
BENCHMARK(BM_ProjectProfitability)->Unit(benchmark::kMillisecond);

void BM_PayrollSummary(benchmark::State& state, Span s) {
  const auto [start, end] = span(s);
  measure(state, [&] { return rs::build_payroll_summary(company.get(), start, end); });
}
BENCHMARK_CAPTURE(BM_PayrollSummary, last_month, Span::LastMonth)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PayrollSummary, year, Span::LastYear)->Unit(benchmark::kMillisecond);

void BM_Dashboard(benchmark::State& state, bool cash) {
  measure(state, [&] { return rs::build_dashboard_chart_data(company.get(), cash); });
}
BENCHMARK_CAPTURE(BM_Dashboard, accrual, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Dashboard, cash, true)->Unit(benchmark::kMillisecond);

// The home screen's figures: this year's profit and loss, the balances and counts over every
// invoice and bill, the projection and the newest documents.
void BM_DashboardData(benchmark::State& state, bool cash) {
  measure(state, [&] { return dashboard_service::build_dashboard_data(company.get(), cash); });
}
BENCHMARK_CAPTURE(BM_DashboardData, accrual, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DashboardData, cash, true)->Unit(benchmark::kMillisecond);

}  // namespace
