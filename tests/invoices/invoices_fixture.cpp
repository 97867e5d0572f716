/*
 * Builds the invoice tests' starting state and gives them helpers that turn a few values into
 * command arguments or direct inserts. Customers, invoices and payments go through the commands,
 * while products, tax rates and accounts are written with SQL. Lines from `line` go into
 * `invoice`, its result goes to `create`, and the id that comes back is what `pay` takes. `acme`
 * ties these together as the customer billed, and `closed_snapshot` carries state from
 * `close_books` to TearDown.
 */
#include "invoices/invoices_fixture.h"

#include <fmt/format.h>

#include "commands/sales_tax/tax_jurisdiction_commands.h"
#include "commands/sales/customer_commands.h"
#include "commands/sales/invoice_commands.h"
#include "commands/sales/reminder_commands.h"
#include "common/clock.h"
#include "services/catalog/stock_service.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::test {

void InvoicesTest::SetUp() {
  CommandDbTest::SetUp();
  ASSERT_TRUE(db);
  pin_clock_to_mid_june_2024();
  register_customer_commands(table);
  register_invoice_commands(table);
  register_reminder_commands(table);
  register_tax_jurisdiction_commands(table);
  table.freeze();
  acme = customer({{"company_name", "Acme Supply"}});
}

void InvoicesTest::TearDown() {
  if (db) {
    // Still reached when SetUp stopped at its ASSERT, hence the test on `db`. An EXPECT lets the
    // resets below run even if the books are wrong.
    EXPECT_TRUE(books_invariants(*db, closed_snapshot ? &*closed_snapshot : nullptr));
  }
  ledger_service::set_entry_number_source({});
  // The pinned time lives outside the fixture, so it would otherwise carry over into the next
  // test.
  clock::set_fixed(std::nullopt);
}

std::int64_t InvoicesTest::customer(json fields) {
  auto stored = ok("create_customer", {{"customer", std::move(fields)}});
  // A reply without an integer id gives 0 instead of throwing on the lookup.
  if (!stored.is_object() || !stored["id"].is_number_integer()) return 0;
  return stored["id"].get<std::int64_t>();
}

json InvoicesTest::line(std::string_view description, double quantity, double unit_price, json extra) {
  json l = {{"description", description}, {"quantity", quantity}, {"unit_price", unit_price}};
  l.update(extra);
  return l;
}

json InvoicesTest::invoice(std::vector<json> lines, json extra) const {
  json inv = {{"invoice_number", ""},      {"customer_id", acme},        {"invoice_date", "2024-06-01"},
              {"due_date", "2024-07-01"},  {"line_items", json::array()}};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Lines are numbered from 0 by position, unless a line brings its own `line_order`.
    if (!lines[i].contains("line_order")) lines[i]["line_order"] = static_cast<int>(i);
    inv["line_items"].push_back(lines[i]);
  }
  // Merged last, so `extra` wins over the defaults and replaces a whole key: a `line_items` in it
  // drops the lines built above.
  inv.update(extra);
  return inv;
}

json InvoicesTest::create(json inv, std::optional<std::vector<std::int64_t>> time_entries) {
  json args = {{"invoice", std::move(inv)}};
  // Left out when not given; an empty vector still sends an empty list.
  if (time_entries) args["timeEntryIds"] = *time_entries;
  return ok("create_invoice", std::move(args));
}

json InvoicesTest::pay(std::int64_t invoice_id, double amount, json extra) {
  json p = {{"invoice_id", invoice_id}, {"payment_date", "2024-06-10"}, {"amount", amount}};
  p.update(extra);
  return ok("record_payment", {{"payment", p}});
}

std::int64_t InvoicesTest::product(std::string_view name, double on_hand,
                                   std::optional<std::string_view> income) {
  exec(fmt::format(
      "INSERT INTO products (name, unit_price, track_inventory, quantity_on_hand, income_account_id) "
      "VALUES ('{}', 10, 1, 0, {})",
      name, income ? fmt::format("(SELECT id FROM accounts WHERE account_number = '{}')", *income)
                   : std::string("NULL")));
  const auto id = integer("SELECT MAX(id) FROM products");
  // Stock arrives as a movement, so the quantity on hand is always the sum of its movements.
  if (on_hand != 0) {
    EXPECT_TRUE(stock_service::record_stock_adjustment(*db, id, on_hand, "initial", std::nullopt,
                                                       std::nullopt, std::nullopt));
  }
  return id;
}

std::int64_t InvoicesTest::tax_rate(std::string_view name, double percent, bool freight_taxable,
                                    bool is_default) {
  exec(fmt::format("INSERT INTO tax_jurisdictions (name, tax_rate, freight_taxable) VALUES ('{} area', {}, {})",
                   name, percent, freight_taxable ? 1 : 0));
  // The jurisdiction has to be inserted first, as the rate picks it up by the highest id.
  exec(fmt::format(
      "INSERT INTO tax_rates (name, rate, is_default, is_active, jurisdiction_id) VALUES ('{}', {}, {}, 1, "
      "(SELECT MAX(id) FROM tax_jurisdictions))",
      name, percent, is_default ? 1 : 0));
  return integer("SELECT MAX(id) FROM tax_rates");
}

std::int64_t InvoicesTest::new_account(std::string_view number, std::string_view like) {
  // Inserting from a select copies the account type; if no account is numbered `like`, no row is
  // added.
  exec(fmt::format(
      "INSERT INTO accounts (account_number, name, account_type_id) SELECT '{0}', 'Account {0}', "
      "account_type_id FROM accounts WHERE account_number = '{1}'",
      number, like));
  return account_id(*db, number);
}

std::int64_t InvoicesTest::bank_account(std::string_view number) {
  new_account(number, "1010");
  exec(fmt::format(
      "INSERT INTO bank_accounts (name, ledger_account_id) SELECT 'Bank {0}', id FROM accounts "
      "WHERE account_number = '{0}'",
      number));
  // This is the id of the bank account row, not of its ledger account.
  return integer("SELECT MAX(id) FROM bank_accounts");
}

void InvoicesTest::close_books(std::string_view date) {
  exec(fmt::format("UPDATE company_settings SET period_closed_through = '{}' WHERE id = 1", date));
  // From here on TearDown checks the books against this snapshot too.
  closed_snapshot = snapshot_closed_period(*db);
}

}  // namespace velquorn::test
