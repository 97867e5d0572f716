/*
 * Checks how database rows and JSON input become the company settings and payment records. The row
 * tests run a select through map_first or db::read_all with a mapper and compare the fields. The
 * JSON tests turn a record into json to look at its keys, or hand edited objects to read_input_as.
 * Tests that need values the real table would refuse call shadow_table first; later unqualified
 * statements then work on the looser table, while main still names the original rows.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "db/all_rows.h"
#include "models/company/company_settings.h"
#include "models/json_io.h"
#include "models/sales/payments.h"
#include "models/row_read.h"
#include "models/model_test_support.h"

using namespace velquorn;
using namespace velquorn::models;
using velquorn::test::exec;
using velquorn::test::keys_of;
using velquorn::test::map_first;
using velquorn::test::scalar_int;
using velquorn::test::shadow_table;

namespace {

class SettingsRow : public test::CompanyDbTest {
 protected:
  // Binds no parameters and maps the first row the select gives. The Result is returned unchecked,
  // so a test can examine a failure as well as a record.
  Result<CompanySettings> load() {
    return map_first(*db, kCompanySettingsSelect, map_row<CompanySettings>);
  }
};

// Nothing is written before the read, so these are the values a company database starts with.
TEST_F(SettingsRow, ANewCompanyReadsItsColumnDefaults) {
  auto s = load();
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->id, 1);
  EXPECT_EQ(s->company_name, "My Company");
  EXPECT_EQ(s->country, "US");
  EXPECT_EQ(s->currency_code, "USD");
  EXPECT_EQ(s->invoice_prefix, "INV-");
  EXPECT_EQ(s->next_invoice_number, 1000);
  EXPECT_EQ(s->default_payment_terms, 30);
  EXPECT_EQ(s->reminder_days_after_due, "1,7,14");
}

// A null in one of these twelve columns must read as a default and must not fail the row. The
// default is not simply zero: the days before due become 3 and the days after due become the list
// "1,7,14".
TEST_F(SettingsRow, EveryCoalescedColumnNullGivesTheDefaults) {
  shadow_table(*db, "company_settings");  // entity_type and repeat days are NOT NULL
  exec(*db, "UPDATE company_settings SET late_fee_enabled = NULL, late_fee_type = NULL, "
            "late_fee_value = NULL, late_fee_grace_days = NULL, reminder_enabled = NULL, "
            "reminder_days_before_due = NULL, reminder_days_after_due = NULL, "
            "reminder_auto_send = NULL, entity_type = NULL, auto_send_recurring_invoices = NULL, "
            "default_reporting_basis = NULL, late_fee_repeat_days = NULL");
  auto s = load();
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_FALSE(s->late_fee_enabled);
  EXPECT_FALSE(s->reminder_enabled);
  EXPECT_FALSE(s->reminder_auto_send);
  EXPECT_FALSE(s->auto_send_recurring_invoices);
  EXPECT_EQ(s->late_fee_type, "percent");
  EXPECT_EQ(s->late_fee_value, 0.0);
  EXPECT_EQ(s->late_fee_grace_days, 0);
  EXPECT_EQ(s->reminder_days_before_due, 3);
  EXPECT_EQ(s->reminder_days_after_due, "1,7,14");
  EXPECT_EQ(s->entity_type, "sole_proprietorship");
  EXPECT_EQ(s->default_reporting_basis, "accrual");
  EXPECT_EQ(s->late_fee_repeat_days, 0);
}

// The two day counts get different values, 3 and 7, so a mapper that took one column for the other
// would fail here.
TEST_F(SettingsRow, FlagsAreExactlyOneAndRepeatDaysComeFromTheLastPosition) {
  exec(*db, "UPDATE company_settings SET reminder_enabled = 2, late_fee_enabled = 1, "
            "late_fee_grace_days = 3, late_fee_repeat_days = 7, state_employer_id = 'SE-1'");
  auto s = load();
  ASSERT_TRUE(s) << s.error().message;
  // The stored 2 reads as false because the flag is true for exactly 1, not for any non-zero
  // number.
  EXPECT_FALSE(s->reminder_enabled);
  EXPECT_TRUE(s->late_fee_enabled);
  EXPECT_EQ(s->late_fee_grace_days, 3);
  EXPECT_EQ(s->late_fee_repeat_days, 7);
  EXPECT_EQ(s->state_employer_id, "SE-1");
}

// The counterpart of the null defaults above: these columns have no fallback, so a null, a number
// out of range or a text must give an error.
TEST_F(SettingsRow, RequiredColumnsAndRangesFail) {
  shadow_table(*db, "company_settings");
  // 2147483648 is one above the largest signed 32-bit value, 2147483647. SQLite stores it without
  // complaint, so the range check has to happen when the row is read, or the number would wrap.
  // The 'x' likewise stays text in a numeric column, because SQLite converts text only when it
  // looks like a number.
  for (const char* update : {"company_name = NULL", "currency_code = NULL",
                             "fiscal_year_start_month = NULL", "next_invoice_number = 2147483648",
                             "invoice_prefix = NULL", "default_payment_terms = 'x'"}) {
    // Each round starts again from the untouched row in main. Without this the null company name
    // of the first round would still be there, and the later rounds would fail because of it and
    // prove nothing about their own column.
    exec(*db, "DELETE FROM company_settings");
    exec(*db, "INSERT INTO company_settings SELECT * FROM main.company_settings");
    exec(*db, std::string("UPDATE company_settings SET ") + update);
    auto s = load();
    ASSERT_FALSE(s) << update;
    // A bad stored value is reported as a database error, which sets it apart from bad input.
    EXPECT_EQ(s.error().kind, ErrorKind::Database);
  }
}

// Key positions follow the order of the record, not the alphabet, so a field that is added,
// dropped or moved changes the count or one of the indexes checked here.
TEST(SettingsJson, ThirtySixKeysInRecordOrderAndStrictInput) {
  const json j = CompanySettings{};
  const auto keys = keys_of(j);
  ASSERT_EQ(keys.size(), 36u);
  EXPECT_EQ(keys[20], "late_fee_enabled");
  EXPECT_EQ(keys[24], "late_fee_repeat_days");  // fifth late-fee field of the record
  EXPECT_EQ(keys[35], "updated_at");

  // Missing keys that have a default are filled in: with both erased, the record still gets
  // "percent" and 3.
  json in = j;
  in.erase("late_fee_type");
  in.erase("reminder_days_before_due");
  auto s = read_input_as<CompanySettings>(in);
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->late_fee_type, "percent");
  EXPECT_EQ(s->reminder_days_before_due, 3);

  // The currency has no input default, so leaving it out is an error that names the field.
  json missing = j;
  missing.erase("currency_code");
  auto m = read_input_as<CompanySettings>(missing);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().message, "missing field `currency_code`");

  // JSON input is stricter than the table about types: the number 1 is no substitute for true,
  // even though the column stores its flags as numbers.
  json flag = j;
  flag["reminder_enabled"] = 1;
  EXPECT_FALSE(read_input_as<CompanySettings>(flag));
  // A fraction is refused and not cut down to 10.
  json whole = j;
  whole["next_invoice_number"] = 10.5;
  EXPECT_FALSE(read_input_as<CompanySettings>(whole));
}

// Provides the rows that payments point to, so that each test inserts just its own payments and
// can check the names joined from these.
class PaymentRows : public test::CompanyDbTest {
 protected:
  // The base SetUp has to run first, since the statements below already use db. The inserts go
  // from parent to child: the bank account needs a ledger account id, and the deposit needs the
  // bank account.
  void SetUp() override {
    CompanyDbTest::SetUp();
    income_account = scalar_int(*db, "SELECT id FROM accounts WHERE account_number = '4000'");
    const auto ledger = scalar_int(*db, "SELECT id FROM accounts WHERE account_number = '1010'");
    exec(*db, "INSERT INTO customers (id, company_name) VALUES (1, 'Acme')");
    // Customer 2 has a blank company name and no personal names, so there is nothing to show as
    // its name. The tests below use it to see what each record gives in that case.
    exec(*db, "INSERT INTO customers (id, company_name, first_name, last_name) "
              "VALUES (2, ' ', NULL, NULL)");
    exec(*db, "INSERT INTO classes (id, name) VALUES (1, 'Retail')");
    exec(*db, fmt::format("INSERT INTO bank_accounts (id, name, ledger_account_id) "
                          "VALUES (1, 'Operating', {})",
                          ledger));
    exec(*db, "INSERT INTO deposits (id, deposit_number, bank_account_id, deposit_date, total) "
              "VALUES (1, 'DEP-1', 1, '2024-03-01', 10)");
    exec(*db, "INSERT INTO vendors (id, company_name) VALUES (1, 'Paper Co')");
  }
  std::int64_t income_account = 0;
};

TEST_F(PaymentRows, SalesReceiptsWithAndWithoutTheirNames) {
  // Receipt 1 has its class, bank account and deposit set, while receipt 2 leaves all three null.
  // Both use the same income account through the repeated {0}.
  exec(*db, fmt::format(
                "INSERT INTO sales_receipts (id, receipt_number, customer_id, receipt_date, "
                "amount, income_account_id, class_id, bank_account_id, deposit_id, tax_amount, "
                "location_id) VALUES (1, 'SR-1', 1, '2024-03-01', 10, {0}, 1, 1, 1, 0.8, NULL), "
                "(2, 'SR-2', 2, '2024-03-02', 5.5, {0}, NULL, NULL, NULL, 0, NULL)",
                income_account));
  auto full = map_first(*db, kSalesReceiptById, map_sales_receipt_row, std::int64_t{1});
  ASSERT_TRUE(full) << full.error().message;
  EXPECT_EQ(full->receipt_number, "SR-1");
  EXPECT_EQ(full->amount, 10.0);
  EXPECT_EQ(full->customer_name, "Acme");
  EXPECT_TRUE(full->income_account_name.has_value());
  EXPECT_EQ(full->class_name, "Retail");
  EXPECT_EQ(full->bank_account_name, "Operating");
  EXPECT_EQ(full->deposit_number, "DEP-1");
  EXPECT_DOUBLE_EQ(full->tax_amount, 0.8);

  // The row must still be found although three of its links are null; a select that insisted on a
  // match in each joined table would lose it.
  auto bare = map_first(*db, kSalesReceiptById, map_sales_receipt_row, std::int64_t{2});
  ASSERT_TRUE(bare) << bare.error().message;
  // The single space in the company name counts as no name, so the result is nullopt and not " ".
  EXPECT_EQ(bare->customer_name, std::nullopt);
  EXPECT_EQ(bare->class_name, std::nullopt);
  EXPECT_EQ(bare->bank_account_name, std::nullopt);
  EXPECT_EQ(bare->deposit_number, std::nullopt);

  shadow_table(*db, "sales_receipts");
  // A null tax amount reads as zero, so a caller can add it up without a check.
  exec(*db, "UPDATE sales_receipts SET tax_amount = NULL WHERE id = 2");
  auto null_tax = map_first(*db, kSalesReceiptById, map_sales_receipt_row, std::int64_t{2});
  ASSERT_TRUE(null_tax) << null_tax.error().message;
  EXPECT_EQ(null_tax->tax_amount, 0.0);

  // Keys are written even when they hold nothing: location_id is null in this row and still has
  // its place.
  const json j = *full;
  EXPECT_EQ(keys_of(j).size(), 23u);
  EXPECT_EQ(keys_of(j)[7], "location_id");
  EXPECT_EQ(keys_of(j)[15], "lines");
}

TEST_F(PaymentRows, ReceivedPaymentCreditsAndFlags) {
  // Of the 100.00 credit 33.333 is applied and nothing refunded. That leaves 66.667, which must
  // come back rounded to cents as 66.67.
  exec(*db, "INSERT INTO customer_credits (id, credit_number, customer_id, credit_date, amount, "
            "applied_amount, refunded_amount) VALUES (1, 'CR-1', 1, '2024-03-01', 100.00, "
            "33.333, 0)");
  // The three rows store 1, 2 and 0 in to_undeposited_funds, and only the first is linked to a
  // credit and a deposit.
  exec(*db, "INSERT INTO received_payments (id, receipt_number, customer_id, payment_date, "
            "amount, to_undeposited_funds, credit_id, deposit_id) VALUES "
            "(1, 'PMT-1', 1, '2024-03-01', 150, 1, 1, 1), "
            "(2, 'PMT-2', 2, '2024-03-02', 20, 2, NULL, NULL), "
            "(3, 'PMT-3', 1, '2024-03-03', 20, 0, NULL, NULL)");
  auto with_credit =
      map_first(*db, kReceivedPaymentById, map_received_payment_row, std::int64_t{1});
  ASSERT_TRUE(with_credit) << with_credit.error().message;
  EXPECT_EQ(with_credit->credit_id, 1);
  // The unapplied amount is the full 100 of the linked credit, not the payment's 150 and not what
  // is left of the credit.
  EXPECT_EQ(with_credit->unapplied_amount, 100.0);
  EXPECT_EQ(with_credit->credit_remaining, 66.67);
  EXPECT_TRUE(with_credit->to_undeposited_funds);
  EXPECT_EQ(with_credit->deposit_number, "DEP-1");
  EXPECT_EQ(with_credit->customer_name, "Acme");

  // Without a credit both amounts are zero, while the credit id itself stays empty. The nameless
  // customer gives "" here, where a sales receipt gives nullopt.
  auto plain = map_first(*db, kReceivedPaymentById, map_received_payment_row, std::int64_t{2});
  ASSERT_TRUE(plain) << plain.error().message;
  EXPECT_EQ(plain->credit_id, std::nullopt);
  EXPECT_EQ(plain->unapplied_amount, 0.0);
  EXPECT_EQ(plain->credit_remaining, 0.0);
  EXPECT_FALSE(plain->to_undeposited_funds);  // 2 is not 1
  EXPECT_EQ(plain->customer_name, "");

  // The list form: newest first, filtered by customer, limited.
  auto c = db->lock();
  auto st = c.prepare(kReceivedPaymentList);
  ASSERT_TRUE(st);
  // The first parameter is the customer and the second the limit. PMT-2 belongs to customer 2 and
  // drops out, and PMT-3 of 3 March comes before PMT-1 of 1 March.
  st->bind_all(std::int64_t{1}, std::int64_t{10});
  auto list = db::read_all(*st, map_received_payment_row);
  ASSERT_TRUE(list) << list.error().message;
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].receipt_number, "PMT-3");
  EXPECT_EQ((*list)[1].receipt_number, "PMT-1");

  const json j = *with_credit;
  EXPECT_EQ(keys_of(j).size(), 20u);
  EXPECT_EQ(keys_of(j).back(), "lines");
}

// Row 2 stays good in each round, so a reader that skipped bad rows would return a list of one.
// The whole read must fail instead, so that a payment cannot silently go missing from a list.
TEST_F(PaymentRows, OneBadRowFailsTheWholeList) {
  exec(*db, "INSERT INTO received_payments (id, receipt_number, customer_id, payment_date, "
            "amount, to_undeposited_funds) VALUES (1, 'PMT-1', 1, '2024-03-01', 150, 1), "
            "(2, 'PMT-2', 1, '2024-03-02', 20, 0)");
  shadow_table(*db, "received_payments");
  for (const char* update : {"to_undeposited_funds = NULL", "receipt_number = NULL",
                             "amount = 'x'"}) {
    exec(*db, "DELETE FROM received_payments");
    exec(*db, "INSERT INTO received_payments SELECT * FROM main.received_payments");
    exec(*db, std::string("UPDATE received_payments SET ") + update + " WHERE id = 1");
    // The connection and the statement belong to one round and are gone before the next round
    // rewrites the table.
    auto c = db->lock();
    auto st = c.prepare(kReceivedPaymentList);
    ASSERT_TRUE(st);
    // A null customer means no filter, so the damaged row is among those read.
    st->bind_all(nullptr, std::int64_t{10});
    auto list = db::read_all(*st, map_received_payment_row);
    ASSERT_FALSE(list) << update;
    EXPECT_EQ(list.error().kind, ErrorKind::Database);
  }
}

TEST_F(PaymentRows, VendorPayments) {
  exec(*db, "INSERT INTO vendor_payments (id, payment_number, vendor_id, payment_date, amount, "
            "discount_total, check_number, bank_account_id) VALUES "
            "(1, 'BP-1', 1, '2024-03-05', 80, 1.6, '1001', 1)");
  auto p = map_first(*db, kVendorPaymentById, map_row<VendorPayment>, std::int64_t{1});
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(p->vendor_name, "Paper Co");
  EXPECT_EQ(p->discount_total, 1.6);
  EXPECT_EQ(p->check_number, "1001");
  EXPECT_EQ(p->bank_account_name, "Operating");
  EXPECT_TRUE(p->lines.empty());

  // The payment select names vendors without a schema, so it now joins the shadow table. A vendor
  // without a name gives "" and does not fail the payment.
  shadow_table(*db, "vendors");
  exec(*db, "UPDATE vendors SET company_name = NULL");
  auto nameless = map_first(*db, kVendorPaymentById, map_row<VendorPayment>, std::int64_t{1});
  ASSERT_TRUE(nameless) << nameless.error().message;
  EXPECT_EQ(nameless->vendor_name, "");

  const json j = *p;
  EXPECT_EQ(keys_of(j).size(), 17u);
  // The payment read above has no lines, so a default line is added by hand to see which keys a
  // line writes.
  VendorPayment with_line;
  with_line.lines.push_back({});
  EXPECT_EQ(keys_of(json(with_line)["lines"][0]),
            (std::vector<std::string>{"bill_payment_id", "bill_id", "bill_number", "bill_date",
                                      "vendor_reference", "amount", "discount"}));
}

TEST(PaymentJson, SalesReceiptInputRules) {
  // The number, the line description and the tax are left out and fall back to empty or zero.
  auto r = read_input_as<SalesReceipt>(json::parse(
      R"({"customer_id":1,"receipt_date":"2024-03-01","amount":10,"income_account_id":4,
          "lines":[{"quantity":1,"unit_price":10}]})"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->receipt_number, "");
  EXPECT_EQ(r->lines.at(0).description, "");
  EXPECT_EQ(r->tax_amount, 0.0);

  // The same input without unit_price fails, because a line's price has no default. The message is
  // searched and not compared whole, which leaves room for text about where in the input the field
  // was missing.
  auto bad = read_input_as<SalesReceipt>(json::parse(
      R"({"customer_id":1,"receipt_date":"2024-03-01","amount":10,"income_account_id":4,
          "lines":[{"quantity":1}]})"));
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message.find("missing field `unit_price`"), std::string::npos);
}

}  // namespace
