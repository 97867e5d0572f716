/*
 * Builds the sales tax tests' data by writing rows straight into the database, except for
 * jurisdictions, which go through the real command. The document helpers return a row id that the
 * matching tax helper takes, so a document comes before its tax rows. Nothing here checks that
 * those rows add up to the document, which lets a test set up partial or uneven splits. One
 * counter numbers customers and documents alike.
 */
#include "sales_tax/sales_tax_fixture.h"

#include <fmt/format.h>

#include "commands/sales_tax/tax_jurisdiction_commands.h"
#include "common/clock.h"
#include "db/database.h"
#include "support/books_invariants.h"

namespace velquorn::test {

void SalesTaxTest::SetUp() {
  CommandDbTest::SetUp();
  // A failure here ends SetUp early and skips the test body, but TearDown still runs, hence its
  // own check of db.
  ASSERT_TRUE(db);
  pin_clock_to_mid_june_2024();
  register_tax_jurisdiction_commands(table);
  table.freeze();
}

void SalesTaxTest::TearDown() {
  // Opt-in, since the helpers write bare rows: invoice() adds an entry header without lines, and
  // cash sales and credits get no entry.
  if (db && check_books) { EXPECT_TRUE(books_invariants(*db, nullptr)); }
  // The fixed time is not held by the fixture, so it would carry over into later tests.
  clock::set_fixed(std::nullopt);
}

std::int64_t SalesTaxTest::jurisdiction(std::string_view name, json fields) {
  json j = {{"name", name},           {"jurisdiction_type", "state"}, {"tax_rate", 5},
            {"is_active", true},      {"filing_frequency", "monthly"}};
  // Replaces defaults and adds new keys: {"state_code": "CA", "tax_rate": 7.25} turns the 5 into
  // 7.25 and adds the state.
  for (auto it = fields.begin(); it != fields.end(); ++it) j[it.key()] = it.value();
  auto id = ok("create_tax_jurisdiction", {{"jurisdiction", j}});
  return id.is_number_integer() ? id.get<std::int64_t>() : 0;
}

// `percent` is 7.25 for 7.25%, not 0.0725. It is stored apart from the jurisdiction's own
// tax_rate, so a test that needs both to agree passes both.
std::int64_t SalesTaxTest::rate(std::string_view name, double percent,
                                std::optional<std::int64_t> jurisdiction_id, bool is_default,
                                bool is_active) {
  return insert(
      "INSERT INTO tax_rates (name, rate, is_default, is_active, jurisdiction_id) "
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      name, percent, is_default, is_active, jurisdiction_id);
}

std::int64_t SalesTaxTest::customer(std::optional<std::int64_t> tax_rate_id) {
  return insert("INSERT INTO customers (company_name, tax_rate_id) VALUES (?1, ?2)",
                fmt::format("Customer {}", ++serial), tax_rate_id);
}

// `total` includes the tax: 157 with 7 nets 150. `status` and `posted` are independent, so a
// "draft" still gets a posted entry unless `posted` is false.
std::int64_t SalesTaxTest::invoice(std::int64_t customer_id, std::string_view date, double total,
                                   double tax, std::optional<std::int64_t> tax_rate_id,
                                   std::string_view status, bool posted) {
  std::optional<std::int64_t> entry;
  const std::string number = fmt::format("T-{}", ++serial);
  // The entry goes in first because the invoice row stores its id. With serial at 1, the pair
  // becomes T-2 and JE-T-2.
  if (posted)
    entry = insert("INSERT INTO journal_entries (entry_number, entry_date, is_posted) VALUES (?1, ?2, 1)",
                   "JE-" + number, date);
  // ?3 is used twice, making the invoice due on its own date.
  return insert(
      "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, total, "
      "tax_amount, tax_rate_id, journal_entry_id) VALUES (?1, ?2, ?3, ?3, ?4, ?5, ?6, ?7, ?8)",
      number, customer_id, date, status, total, tax, tax_rate_id, entry);
}

// May be called repeatedly for one invoice, to split it between jurisdictions or repeat one. The
// date is the row's own and is not taken from the invoice.
void SalesTaxTest::invoice_tax(std::int64_t invoice_id, std::int64_t jurisdiction_id,
                               double taxable, double tax, std::string_view date) {
  insert(
      "INSERT INTO sales_tax_collected (invoice_id, jurisdiction_id, taxable_amount, tax_amount, "
      "invoice_date) VALUES (?1, ?2, ?3, ?4, ?5)",
      invoice_id, jurisdiction_id, taxable, tax, date);
}

std::int64_t SalesTaxTest::cash_sale(std::int64_t customer_id, std::string_view date,
                                     double amount, double tax, bool voided) {
  // The income account is looked up by number, as its id is not known here; without such an
  // account the subquery yields NULL.
  return insert(
      "INSERT INTO sales_receipts (receipt_number, customer_id, receipt_date, amount, tax_amount, "
      "income_account_id, voided_at) VALUES (?1, ?2, ?3, ?4, ?5, "
      "(SELECT id FROM accounts WHERE account_number = '4000'), ?6)",
      fmt::format("SR-{}", ++serial), customer_id, date, amount, tax,
      voided ? std::optional<std::string>("2024-06-01 00:00:00") : std::nullopt);
}

void SalesTaxTest::cash_sale_tax(std::int64_t receipt_id, std::int64_t jurisdiction_id,
                                 double taxable, double tax, std::string_view date) {
  insert(
      "INSERT INTO sales_receipt_tax (receipt_id, jurisdiction_id, taxable_amount, tax_amount, "
      "receipt_date) VALUES (?1, ?2, ?3, ?4, ?5)",
      receipt_id, jurisdiction_id, taxable, tax, date);
}

std::int64_t SalesTaxTest::credit(std::int64_t customer_id, std::string_view date, double amount,
                                  double tax, bool write_off) {
  return insert(
      "INSERT INTO customer_credits (credit_number, customer_id, credit_date, amount, tax_amount, "
      "is_write_off) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      fmt::format("CR-{}", ++serial), customer_id, date, amount, tax, write_off);
}

// Positive here too: 20 taxable and 1.45 tax come off the jurisdiction's sums.
void SalesTaxTest::credit_tax(std::int64_t credit_id, std::int64_t jurisdiction_id, double taxable,
                              double tax, std::string_view date) {
  insert(
      "INSERT INTO customer_credit_tax (credit_id, jurisdiction_id, taxable_amount, tax_amount, "
      "credit_date) VALUES (?1, ?2, ?3, ?4, ?5)",
      credit_id, jurisdiction_id, taxable, tax, date);
}

}  // namespace velquorn::test
