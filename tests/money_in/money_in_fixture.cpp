/*
 * Sets up a small company for each test and supplies shorthand for running its commands and
 * reading back the results. Requests go through the command table that SetUp fills, while the
 * balance, status and footprint readers query the database directly, so a test compares what was
 * stored with what a command answered. The customer and bank account made in SetUp are shared by
 * the helpers and the tests. TearDown checks the books after each test.
 */
#include "money_in/money_in_fixture.h"

#include <fmt/format.h>

#include "commands/banking/deposit_commands.h"
#include "commands/sales/customer_commands.h"
#include "commands/sales/invoice_commands.h"
#include "commands/sales/received_payment_commands.h"
#include "commands/sales/sales_receipt_commands.h"
#include "common/clock.h"

namespace velquorn::test {

// The order matters: the base class prepares the database, the commands are registered before the
// table is frozen, and customer() needs create_customer to be there already. If the database is
// missing, the assertion ends SetUp and the test body does not run.
void MoneyInTest::SetUp() {
  CommandDbTest::SetUp();
  ASSERT_TRUE(db);
  pin_clock_to_mid_june_2024();
  register_customer_commands(table);
  register_invoice_commands(table);
  register_received_payment_commands(table);
  register_deposit_commands(table);
  register_sales_receipt_commands(table);
  table.freeze();
  acme = customer("Acme Supply");
  bank = bank_account("1020");
}

// GoogleTest calls this even when SetUp failed, hence the test on db. The fixed time is cleared in
// either case so that it doesn't carry over into a later test.
void MoneyInTest::TearDown() {
  if (db) { EXPECT_TRUE(books_invariants(*db, nullptr)); }
  clock::set_fixed(std::nullopt);
}

// Returns 0 when the answer holds no integer id. The is_object check comes first because indexing
// an array or a number by key would throw.
std::int64_t MoneyInTest::customer(std::string_view company_name) {
  auto stored = ok("create_customer", {{"customer", {{"company_name", company_name}}}});
  if (!stored.is_object() || !stored["id"].is_number_integer()) return 0;
  return stored["id"].get<std::int64_t>();
}

// One unit at `amount` makes the total equal to `amount`. The status is "sent" because a draft
// can't take a payment. Returns 0 if no id comes back.
std::int64_t MoneyInTest::invoice(std::int64_t customer_id, double amount, std::string_view date,
                                  std::string_view due) {
  json inv = {{"invoice_number", ""},
              {"customer_id", customer_id},
              {"invoice_date", date},
              {"due_date", due},
              {"status", "sent"},
              {"line_items",
               json::array({{{"description", "Work"}, {"quantity", 1}, {"unit_price", amount},
                             {"line_order", 0}}})}};
  auto made = ok("create_invoice", {{"invoice", inv}});
  if (!made.is_object() || !made["id"].is_number_integer()) return 0;
  return made["id"].get<std::int64_t>();
}

json MoneyInTest::receive(json p) { return ok("receive_customer_payment", {{"payment", std::move(p)}}); }

// Keys in `extra` are merged last, so they replace a default such as payment_date or add a new key
// such as credit_uses.
json MoneyInTest::payment(double amount, json applications, json extra) {
  json p = {{"customer_id", acme},
            {"payment_date", "2024-06-10"},
            {"amount", amount},
            {"payment_method", "check"},
            {"to_undeposited_funds", true},
            {"applications", std::move(applications)}};
  p.update(extra);
  return p;
}

// Borrows the account type of account 6000, so that account must exist: without it the SELECT
// yields no row and nothing is inserted.
std::int64_t MoneyInTest::expense_account(std::string_view number, std::string_view name) {
  exec(fmt::format(
      "INSERT INTO accounts (account_number, name, account_type_id) SELECT '{}', '{}', "
      "account_type_id FROM accounts WHERE account_number = '6000'",
      number, name));
  return account_id(*db, number);
}

double MoneyInTest::balance_due(std::int64_t invoice_id) {
  return real("SELECT balance_due FROM invoices WHERE id = ?1", invoice_id);
}

std::string MoneyInTest::status(std::int64_t invoice_id) {
  return text("SELECT status FROM invoices WHERE id = ?1", invoice_id).value_or("");
}

// Row counts reveal added or removed records, and the two sums reveal updates that leave the
// counts alone, such as a credit being used. COALESCE is there because SUM over no rows is NULL.
std::string MoneyInTest::footprint() {
  return fmt::format(
      "rp={} pay={} je={} cc={} cca={} dep={} items={} fees={} applied={} bal={}",
      count("received_payments"), count("payments"), count("journal_entries"),
      count("customer_credits"), count("customer_credit_applications"), count("deposits"),
      count("deposit_items"), count("deposit_fees"),
      real("SELECT COALESCE(SUM(applied_amount), 0) FROM customer_credits"),
      real("SELECT COALESCE(SUM(balance_due), 0) FROM invoices"));
}

}  // namespace velquorn::test
