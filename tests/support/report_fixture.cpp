#include "support/report_fixture.h"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "models/ledger/journal_entry.h"
#include "services/ledger/ledger_service.h"
#include "support/sql_query.h"

namespace velquorn::test {

namespace {

struct Line {
  const char* account;
  double debit = 0;
  double credit = 0;
  std::optional<std::int64_t> location = std::nullopt;
  std::optional<std::int64_t> klass = std::nullopt;
};

class Builder {
 public:
  explicit Builder(db::Database& db) : db_(db) {}

  std::int64_t post(const char* date, std::initializer_list<Line> lines,
                    std::optional<std::string> source = std::nullopt,
                    std::optional<std::int64_t> source_id = std::nullopt, bool adjusting = false) {
    models::JournalEntry e;
    e.entry_number = fmt::format("FX-{:03}", ++count_);
    e.entry_date = date;
    e.description = fmt::format("Fixture entry {}", count_);
    e.source_type = std::move(source);
    e.source_id = source_id;
    e.is_posted = true;
    e.is_adjusting = adjusting;
    std::int32_t order = 0;
    for (const auto& l : lines) {
      models::JournalEntryLine line;
      line.account_id = account_id(db_, l.account);
      line.debit_amount = l.debit;
      line.credit_amount = l.credit;
      line.line_order = ++order;
      line.location_id = l.location;
      line.class_id = l.klass;
      e.lines.push_back(std::move(line));
    }
    auto id = ledger_service::post(db_, e);
    EXPECT_TRUE(id.has_value()) << (id ? "" : id.error().to_string());
    // A register entry keeps its details row, as the register writes it.
    if (id && e.source_type == "bank_register" && e.source_id) {
      exec_sql(db_, fmt::format("INSERT OR IGNORE INTO bank_accounts (id, name, account_type, ledger_account_id) "
                                "VALUES ({0}, 'Fixture checking', 'checking', {0})",
                                *e.source_id));
      exec_sql(db_, fmt::format("INSERT INTO bank_register_details (journal_entry_id, bank_account_id, entry_type) "
                                "VALUES ({}, {}, '{}')",
                                *id, *e.source_id, lines.begin()->debit > 0 ? "check" : "deposit"));
    }
    return id.value_or(0);
  }

  std::int64_t insert(const std::string& sql) {
    exec_sql(db_, sql);
    return query_int(db_, "SELECT last_insert_rowid()");
  }

 private:
  db::Database& db_;
  int count_ = 0;
};

}  // namespace

ReportCompany build_report_company(db::Database& db) {
  ReportCompany co;
  Builder b(db);
  exec_sql(db, "UPDATE company_settings SET fiscal_year_start_month = 7 WHERE id = 1");
  co.downtown = b.insert("INSERT INTO locations (name) VALUES ('Downtown')");
  co.harbor = b.insert("INSERT INTO locations (name) VALUES ('Harbor')");
  co.retail = b.insert("INSERT INTO classes (name) VALUES ('Retail')");
  co.alder = b.insert("INSERT INTO customers (company_name) VALUES ('  Alder Supply ')");
  co.nameless = b.insert("INSERT INTO customers (company_name, first_name, last_name) VALUES ('', ' ', NULL)");
  co.dana = b.insert("INSERT INTO customers (first_name, last_name) VALUES ('Dana', 'Reyes')");
  co.birch = b.insert("INSERT INTO vendors (company_name) VALUES ('Birch Wholesale')");
  co.cedar = b.insert("INSERT INTO vendors (company_name) VALUES ('Cedar Rentals')");
  co.checking = account_id(db, "1010");
  co.depreciation_expense = account_id(db, "6600");
  const auto consulting = b.insert(fmt::format(
      "INSERT INTO services (code, name, income_account_id) VALUES ('CONS', 'Consulting', {})",
      account_id(db, "4100")));
  const auto widget = b.insert(fmt::format(
      "INSERT INTO products (sku, name, track_inventory, income_account_id) VALUES ('W-1', 'Widget', 0, {})",
      account_id(db, "4000")));

  // The year before.
  b.post("2023-01-10", {{"3000", 0, 20000}, {"1010", 20000, 0}});
  b.post("2023-03-15", {{"1010", 5000, 0}, {"4100", 0, 5000}}, "sales_receipt", 1);
  b.post("2023-05-20", {{"6200", 1500, 0}, {"1010", 0, 1500}}, "bank_register", co.checking);
  b.post("2023-06-01", {{"1500", 6000, 0}, {"1010", 0, 6000}});
  b.post("2023-12-31", {{"6600", 400, 0}, {"1510", 0, 400}});

  // Bill 1: a prepayment first, the bill, then a check.
  const auto prepay_entry = b.post("2024-01-02", {{"2000", 400, 0}, {"1010", 0, 400}}, "vendor_prepayment", 1);
  const auto prepayment = b.insert(fmt::format(
      "INSERT INTO vendor_credits (credit_number, vendor_id, credit_date, amount, applied_amount, status, "
      "is_prepayment, journal_entry_id) VALUES ('VP-1', {}, '2024-01-02', 400, 400, 'applied', 1, {})",
      co.birch, prepay_entry));

  // Invoice 1.
  const auto inv1 = b.insert(fmt::format(
      "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, subtotal, tax_amount, "
      "discount_amount, freight_amount, late_fee_amount, total, amount_paid, balance_due) VALUES "
      "('INV-1', {}, '2024-01-05', '2024-02-04', 'partial', 1500, 80, 0, 20, 30, 1630, 815, 815)",
      co.alder));
  b.insert(fmt::format(
      "INSERT INTO invoice_line_items (invoice_id, service_id, description, quantity, unit_price, tax_amount, "
      "line_total, location_id) VALUES ({}, {}, 'Consulting', 1, 1000, 0, 1000, {})",
      inv1, consulting, co.downtown));
  b.insert(fmt::format(
      "INSERT INTO invoice_line_items (invoice_id, product_id, description, quantity, unit_price, tax_amount, "
      "line_total, location_id) VALUES ({}, {}, 'Widgets', 5, 100, 80, 580, {})",
      inv1, widget, co.harbor));
  const auto inv1_entry = b.post("2024-01-05",
                                 {{"1100", 1600, 0},
                                  {"4100", 0, 1000, co.downtown},
                                  {"4000", 0, 500, co.harbor},
                                  {"2200", 0, 80},
                                  {"4300", 0, 20}},
                                 "invoice", inv1);
  exec_sql(db, fmt::format("UPDATE invoices SET journal_entry_id = {} WHERE id = {}", inv1_entry, inv1));

  const auto bill1_entry = b.post("2024-01-15", {{"6400", 300, 0, co.downtown}, {"1200", 700, 0}, {"2000", 0, 1000}},
                                  "bill", 1);
  const auto bill1 = b.insert(fmt::format(
      "INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, status, subtotal, total, amount_paid, "
      "balance_due, journal_entry_id) VALUES ('B-1', {}, '2024-01-15', '2024-02-14', 'paid', 1000, 1000, 1000, 0, {})",
      co.birch, bill1_entry));
  b.insert(fmt::format(
      "INSERT INTO bill_line_items (bill_id, account_id, description, line_total, location_id) VALUES "
      "({0}, {1}, 'Supplies', 300, {3}), ({0}, {2}, 'Stock', 700, NULL)",
      bill1, account_id(db, "6400"), account_id(db, "1200"), co.downtown));

  b.post("2024-01-20", {{"6800", 350, 0}, {"2100", 0, 350}});

  const auto run1_entry = b.post("2024-01-31", {{"6000", 3000, 0}, {"6100", 230, 0}, {"1010", 0, 2400}, {"2300", 0, 830}},
                                 "payroll", 1);
  b.insert(fmt::format(
      "INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, pay_date, status, total_gross_pay, "
      "total_deductions, total_net_pay, total_employer_taxes, journal_entry_id) VALUES "
      "('PR-1', '2024-01-01', '2024-01-31', '2024-01-31', 'processed', 3000, 600, 2400, 230, {})",
      run1_entry));

  // Invoice 2: paid in full as imported history, with no payment row.
  const auto inv2 = b.insert(fmt::format(
      "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, subtotal, total, "
      "amount_paid, balance_due) VALUES ('INV-2', {}, '2024-02-01', '2024-03-02', 'paid', 400, 400, 400, 0)",
      co.dana));
  b.insert(fmt::format(
      "INSERT INTO invoice_line_items (invoice_id, service_id, description, quantity, unit_price, line_total) "
      "VALUES ({}, {}, 'Consulting', 1, 400, 400)",
      inv2, consulting));
  b.post("2024-02-01", {{"1100", 400, 0}, {"4100", 0, 400}}, "invoice", inv2);
  b.post("2024-02-01", {{"1010", 400, 0}, {"1100", 0, 400}}, "payment", inv2);

  const auto check_entry = b.post("2024-02-01", {{"2000", 600, 0}, {"1010", 0, 600}}, "bill_payment", 1);
  b.insert(fmt::format(
      "INSERT INTO bill_payments (bill_id, payment_date, amount, payment_method, journal_entry_id) VALUES "
      "({}, '2024-02-01', 600, 'check', {})",
      bill1, check_entry));
  b.insert(fmt::format(
      "INSERT INTO vendor_credit_applications (credit_id, bill_id, amount, applied_date) VALUES ({}, {}, 400, '2024-02-05')",
      prepayment, bill1));

  const auto pay_entry = b.post("2024-02-10", {{"1010", 815, 0}, {"1100", 0, 815}}, "payment", inv1);
  b.insert(fmt::format(
      "INSERT INTO payments (invoice_id, payment_date, amount, payment_method, journal_entry_id) VALUES "
      "({}, '2024-02-10', 815, 'check', {})",
      inv1, pay_entry));

  b.post("2024-02-15", {{"6300", 250, 0, std::nullopt, co.retail}, {"1010", 0, 250}}, "bank_register", co.checking);

  const auto run2_entry = b.post("2024-02-29",
                                 {{"6000", 1000, 0}, {"6100", 76.5, 0}, {"1010", 0, 800}, {"2300", 0, 276.5}},
                                 "payroll", 2);
  b.insert(fmt::format(
      "INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, pay_date, status, total_gross_pay, "
      "total_deductions, total_net_pay, total_employer_taxes, journal_entry_id) VALUES "
      "('PR-2', '2024-02-01', '2024-02-29', '2024-02-29', 'void', 1000, 200, 800, 76.5, {})",
      run2_entry));

  // The late fee on invoice 1 (already in its stored total).
  b.post("2024-03-01", {{"1100", 30, 0}, {"4200", 0, 30}}, "late_fee", inv1);

  const auto bill2_entry = b.post("2024-03-01", {{"6200", 1200, 0}, {"2000", 0, 1200}}, "bill", 2);
  b.insert(fmt::format(
      "INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, status, subtotal, total, amount_paid, "
      "balance_due, journal_entry_id) VALUES ('B-2', {}, '2024-03-01', '2024-03-31', 'unpaid', 1200, 1200, 0, 1200, {})",
      co.cedar, bill2_entry));

  // The whole of pay run 2 voided.
  {
    auto rev = ledger_service::reverse(db, run2_entry, "2024-03-05", "Void of pay run PR-2");
    EXPECT_TRUE(rev.has_value()) << (rev ? "" : rev.error().to_string());
  }

  const auto inv3 = b.insert(fmt::format(
      "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, subtotal, total, "
      "amount_paid, balance_due) VALUES ('INV-3', {}, '2024-03-10', '2024-04-09', 'sent', 700, 700, 0, 700)",
      co.nameless));
  b.insert(fmt::format(
      "INSERT INTO invoice_line_items (invoice_id, service_id, description, quantity, unit_price, line_total, "
      "location_id) VALUES ({}, {}, 'Consulting', 1, 700, 700, {})",
      inv3, consulting, co.downtown));
  b.post("2024-03-10", {{"1100", 700, 0}, {"4100", 0, 700, co.downtown}}, "invoice", inv3);

  b.post("2024-03-12", {{"1020", 2000, 0}, {"1010", 0, 2000}}, "bank_register", co.checking);

  const auto credit_entry = b.post("2024-03-15", {{"2000", 200, 0}, {"6200", 0, 200}}, "vendor_credit", 2);
  b.insert(fmt::format(
      "INSERT INTO vendor_credits (credit_number, vendor_id, credit_date, amount, applied_amount, status, "
      "journal_entry_id) VALUES ('VC-2', {}, '2024-03-15', 200, 0, 'open', {})",
      co.cedar, credit_entry));

  // Invoice 2: a credit of 50, refunded in cash.
  const auto memo_entry = b.post("2024-03-20", {{"4100", 50, 0}, {"1100", 0, 50}}, "customer_credit", 1);
  b.insert(fmt::format(
      "INSERT INTO customer_credits (credit_number, customer_id, credit_date, amount, applied_amount, status, "
      "refunded_amount, refund_date, journal_entry_id) VALUES "
      "('CM-1', {}, '2024-03-20', 50, 0, 'refunded', 50, '2024-03-20', {})",
      co.dana, memo_entry));
  b.post("2024-03-20", {{"1100", 50, 0}, {"1010", 0, 50}}, "refund", inv2);

  b.post("2024-03-25", {{"1010", 700, 0}, {"1510", 400, 0}, {"1500", 0, 1000}, {"4950", 0, 100}}, "asset_disposal", 1);
  b.post("2024-03-31", {{"6600", 500, 0}, {"1510", 0, 500}}, std::nullopt, std::nullopt, /*adjusting=*/true);

  b.post("2024-05-10", {{"1010", 300, 0}, {"4100", 0, 300, co.harbor}}, "sales_receipt", 2);
  return co;
}

}  // namespace velquorn::test
