/*
 * Builds a small company in a fresh command database and gives the credit tests short ways to fill
 * it and read it back. SetUp registers the commands, freezes the table and then creates the
 * customer, vendor, bank account and tax jurisdiction whose ids are kept in members, so helpers
 * that use those ids work only after it has run. Customers, vendors, invoices, bills and credits
 * go in through commands, while products and tax rates are inserted with SQL. Balances and
 * statuses are read straight from the tables, and TearDown checks the books once the scenario is
 * over.
 */
#include "credits/credits_fixture.h"

#include <fmt/format.h>

#include "commands/catalog/product_commands.h"
#include "commands/catalog/service_commands.h"
#include "commands/ledger/ledger_commands.h"
#include "commands/purchases/bill_commands.h"
#include "commands/purchases/vendor_commands.h"
#include "services/security/session_secrets.h"
#include "commands/purchases/vendor_payment_commands.h"
#include "commands/sales/credit_commands.h"
#include "commands/sales/customer_commands.h"
#include "commands/sales/invoice_commands.h"
#include "commands/sales/received_payment_commands.h"
#include "common/clock.h"
#include "support/company_fixture.h"

namespace velquorn::test {

void CreditsTest::SetUp() {
  CommandDbTest::SetUp();
  // A failed ASSERT returns from SetUp here, so nothing below touches a null database. GoogleTest
  // then skips the test body but still calls TearDown, which is why TearDown checks db again.
  ASSERT_TRUE(db);
  pin_clock_to_mid_june_2024();
  register_customer_commands(table);
  register_invoice_commands(table);
  register_received_payment_commands(table);
  states.manage(std::make_shared<security::SessionKey>());
  register_vendor_commands(table);
  register_bill_commands(table);
  register_vendor_payment_commands(table);
  register_product_commands(table);
  register_service_commands(table);
  register_ledger_commands(table);
  register_credit_commands(table);
  // Registration has to be finished by now, and customer() and vendor() below already run commands
  // from this table.
  table.freeze();
  acme = customer("Acme Supply");
  supplier = vendor("Harbor Paper");
  bank = bank_account("1020");
  exec("INSERT INTO tax_jurisdictions (name) VALUES ('County')");
  // Reads back the row just inserted as the highest id; tax_rate() attaches its rates to it.
  jurisdiction = integer("SELECT MAX(id) FROM tax_jurisdictions");
}

void CreditsTest::TearDown() {
  if (db) {
    EXPECT_TRUE(books_invariants(*db, nullptr));
  }
  // Released last, so the invariants above are still checked under the pinned date.
  clock::set_fixed(std::nullopt);
}

std::int64_t CreditsTest::customer(std::string_view company_name, json extra) {
  json c = {{"company_name", company_name}};
  // update() replaces whole top-level keys, so a key in extra wins over the default, and a nested
  // array such as line_items is swapped, not merged.
  c.update(extra);
  auto stored = ok("create_customer", {{"customer", c}});
  // create_customer answers with the stored object, whereas create_vendor answers with a bare id.
  // A reply of another shape gives 0 here instead of throwing on the conversion.
  return stored.is_object() && stored["id"].is_number_integer() ? stored["id"].get<std::int64_t>() : 0;
}

std::int64_t CreditsTest::vendor(std::string_view company_name, json extra) {
  json v = {{"company_name", company_name}, {"is_active", true}};
  v.update(extra);
  auto id = ok("create_vendor", {{"vendor", v}});
  return id.is_number_integer() ? id.get<std::int64_t>() : 0;
}

std::int64_t CreditsTest::invoice(std::int64_t customer_id, double amount, std::string_view date, json extra) {
  json inv = {{"invoice_number", ""},
              {"customer_id", customer_id},
              {"invoice_date", date},
              {"due_date", "2024-07-31"},
              {"status", "sent"},
              {"line_items",
               json::array({{{"description", "Work"}, {"quantity", 1}, {"unit_price", amount}, {"line_order", 0}}})}};
  inv.update(extra);
  auto made = ok("create_invoice", {{"invoice", inv}});
  return made.is_object() && made["id"].is_number_integer() ? made["id"].get<std::int64_t>() : 0;
}

// The amount is repeated in subtotal, total, balance_due, unit_price and line_total with no tax,
// so a bill for 80 is sent with 80 in all five. A caller that overrides one of them through extra
// must keep the others in step.
std::int64_t CreditsTest::bill(std::int64_t vendor_id, double amount, std::string_view date, json extra) {
  json b = {{"bill_number", ok("get_next_bill_number")},
            {"vendor_id", vendor_id},
            {"bill_date", date},
            {"due_date", "2024-07-31"},
            {"status", "unpaid"},
            {"subtotal", amount},
            {"tax_amount", 0},
            {"total", amount},
            {"amount_paid", 0},
            {"balance_due", amount},
            {"line_items", json::array({{{"account_id", account("6000")},
                                         {"description", "Paper"},
                                         {"quantity", 1},
                                         {"unit_price", amount},
                                         {"line_total", amount},
                                         {"line_order", 0}}})}};
  b.update(extra);
  auto id = ok("create_bill", {{"bill", b}});
  return id.is_number_integer() ? id.get<std::int64_t>() : 0;
}

std::int64_t CreditsTest::product(std::string_view name, bool tracked, double on_hand_qty,
                                  std::optional<std::int64_t> expense_account) {
  exec(fmt::format(
      "INSERT INTO products (name, unit_price, cost_price, quantity_on_hand, track_inventory, is_active, "
      "is_taxable, expense_account_id) VALUES ('{}', 10, 4, {}, {}, 1, 1, {})",
      name, on_hand_qty, tracked ? 1 : 0, expense_account ? std::to_string(*expense_account) : "NULL"));
  const auto id = integer("SELECT MAX(id) FROM products");
  // Opening stock needs a movement to match the quantity stored on the product: a tracked product
  // with 5 on hand gets an adjustment of 5, from 0 to 5. Untracked products and those starting at
  // zero get none.
  if (tracked && on_hand_qty != 0)
    exec(fmt::format(
        "INSERT INTO stock_adjustments (product_id, adjustment_type, quantity_change, quantity_before, "
        "quantity_after) VALUES ({}, 'initial', {}, 0, {})",
        id, on_hand_qty, on_hand_qty));
  return id;
}

// The rate is a percentage, so 10 means 10%, not 0.10.
std::int64_t CreditsTest::tax_rate(std::string_view name, double rate, bool active) {
  exec(fmt::format("INSERT INTO tax_rates (name, rate, is_active, jurisdiction_id) VALUES ('{}', {}, {}, {})", name,
                   rate, active ? 1 : 0, jurisdiction));
  return integer("SELECT MAX(id) FROM tax_rates");
}

std::int64_t CreditsTest::customer_credit(json credit) {
  auto id = ok("issue_customer_credit", {{"credit", std::move(credit)}});
  return id.is_number_integer() ? id.get<std::int64_t>() : 0;
}

std::int64_t CreditsTest::customer_credit_memo() {
  return customer_credit({{"customer_id", acme}, {"credit_date", "2024-06-03"}, {"amount", 25}});
}

std::int64_t CreditsTest::vendor_credit(json credit) {
  auto id = ok("issue_vendor_credit", {{"credit", std::move(credit)}});
  return id.is_number_integer() ? id.get<std::int64_t>() : 0;
}

double CreditsTest::invoice_balance(std::int64_t id) {
  return real("SELECT balance_due FROM invoices WHERE id = ?1", id);
}
std::string CreditsTest::invoice_status(std::int64_t id) {
  return text("SELECT status FROM invoices WHERE id = ?1", id).value_or("");
}
double CreditsTest::bill_balance(std::int64_t id) { return real("SELECT balance_due FROM bills WHERE id = ?1", id); }
std::string CreditsTest::bill_status(std::int64_t id) {
  // A missing text value reads as an empty string, so a wrong id shows up as a failed comparison.
  return text("SELECT status FROM bills WHERE id = ?1", id).value_or("");
}
double CreditsTest::on_hand(std::int64_t product_id) {
  return real("SELECT quantity_on_hand FROM products WHERE id = ?1", product_id);
}

std::string CreditsTest::footprint() {
  // Counts reveal added or removed rows, and sums reveal amounts changed in place. An accepted
  // refund of 20.00, for instance, raises refunded by 20 and je by one. COALESCE turns the NULL
  // that SUM gives for an empty table into 0. Changes to other columns, such as a status, don't
  // show here.
  return fmt::format(
      "cc={} ccl={} cct={} cca={} vc={} vcl={} vca={} je={} stock={} inv={} bills={} applied={} refunded={} "
      "vapplied={} vrefunded={} bal={} bbal={}",
      count("customer_credits"), count("customer_credit_lines"), count("customer_credit_tax"),
      count("customer_credit_applications"), count("vendor_credits"), count("vendor_credit_lines"),
      count("vendor_credit_applications"), count("journal_entries"), count("stock_adjustments"), count("invoices"),
      count("bills"), real("SELECT COALESCE(SUM(applied_amount), 0) FROM customer_credits"),
      real("SELECT COALESCE(SUM(refunded_amount), 0) FROM customer_credits"),
      real("SELECT COALESCE(SUM(applied_amount), 0) FROM vendor_credits"),
      real("SELECT COALESCE(SUM(refunded_amount), 0) FROM vendor_credits"),
      real("SELECT COALESCE(SUM(balance_due), 0) FROM invoices"),
      real("SELECT COALESCE(SUM(balance_due), 0) FROM bills"));
}

}  // namespace velquorn::test
