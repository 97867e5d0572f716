/*
 * Builds the company that each bill test starts from and the helpers that fill it. SetUp registers
 * the commands and creates the vendor; line() makes the lines that bill() adds up, create() stores
 * the result and pay() records money against it, with the storing done through the commands under
 * test. Products, exchange rates and the closing date are written straight to the tables instead.
 * The snapshot taken by close_books() is kept until TearDown, which checks the books against it.
 */
#include "bills/bills_fixture.h"

#include <fmt/format.h>

#include "commands/banking/bank_register_commands.h"
#include "commands/purchases/bill_commands.h"
#include "commands/purchases/recurring_bill_commands.h"
#include "commands/purchases/vendor_commands.h"
#include "services/security/session_secrets.h"
#include "commands/purchases/vendor_payment_commands.h"
#include "common/clock.h"
#include "common/money.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::test {

// The order matters: the base class comes before the check on db, the commands are registered
// before freeze(), and the vendor comes last because creating it runs one of those commands.
void BillsTest::SetUp() {
  CommandDbTest::SetUp();
  // A failed ASSERT leaves SetUp at once and skips the test body, but TearDown still runs, which
  // is why that tests db again.
  ASSERT_TRUE(db);
  pin_clock_to_mid_june_2024();
  states.manage(std::make_shared<security::SessionKey>());
  register_vendor_commands(table);
  register_bill_commands(table);
  register_recurring_bill_commands(table);
  register_vendor_payment_commands(table);
  register_bank_register_commands(table);
  table.freeze();
  acme = vendor("Acme Supply");
}

void BillsTest::TearDown() {
  if (db) {
    EXPECT_TRUE(books_invariants(*db, closed_snapshot ? &*closed_snapshot : nullptr));
  }
  // The entry number source and the fixed clock are set through free functions and so outlive the
  // fixture; they are cleared for the next test.
  ledger_service::set_entry_number_source({});
  clock::set_fixed(std::nullopt);
}

std::int64_t BillsTest::vendor(std::string_view name, json extra) {
  json v = {{"company_name", name}, {"is_active", true}};
  v.update(extra);
  auto id = ok("create_vendor", {{"vendor", v}});
  return id.is_number_integer() ? id.get<std::int64_t>() : 0;
}

json BillsTest::line(std::string_view description, double quantity, double unit_price,
                     std::string_view acct, json extra) {
  // The extra fields go on last and nothing is worked out again, so a line_total given there
  // stands even if it isn't quantity times price.
  json l = {{"account_id", account(acct)},
            {"description", description},
            {"quantity", quantity},
            {"unit_price", unit_price},
            {"line_total", money::round_cents(quantity * unit_price)},
            {"line_order", 0}};
  l.update(extra);
  return l;
}

json BillsTest::bill(std::int64_t vendor_id, std::vector<json> lines, json extra) {
  double subtotal = 0;
  for (const auto& l : lines) subtotal += l["line_total"].get<double>();
  // Tax is read from the extra fields early because the total and balance need it: lines of 60 and
  // 40 with tax 8 give 108.
  const double tax = extra.contains("tax_amount") ? extra["tax_amount"].get<double>() : 0.0;
  json b = {{"bill_number", ok("get_next_bill_number")},
            {"vendor_id", vendor_id},
            {"bill_date", "2024-06-01"},
            {"due_date", "2024-07-01"},
            {"status", "unpaid"},
            {"subtotal", subtotal},
            {"tax_amount", tax},
            {"total", subtotal + tax},
            {"amount_paid", 0},
            {"balance_due", subtotal + tax},
            {"line_items", lines}};
  b.update(extra);
  return b;
}

json BillsTest::create(json b) {
  auto id = ok("create_bill", {{"bill", std::move(b)}});
  if (!id.is_number_integer()) return json::object();
  return load(id.get<std::int64_t>());
}

std::int64_t BillsTest::pay(std::int64_t bill_id, double amount, json extra) {
  json p = {{"bill_id", bill_id}, {"payment_date", "2024-06-10"}, {"amount", amount}};
  p.update(extra);
  auto id = ok("record_bill_payment", {{"payment", p}});
  return id.is_number_integer() ? id.get<std::int64_t>() : 0;
}

std::int64_t BillsTest::product(std::string_view name) {
  // Starts at 0 on hand with tracking on, so the quantity read later is exactly what the bills
  // moved.
  exec(fmt::format("INSERT INTO products (name, unit_price, track_inventory, quantity_on_hand) "
                   "VALUES ('{}', 10, 1, 0)",
                   name));
  return integer("SELECT MAX(id) FROM products");
}

void BillsTest::close_books(std::string_view date) {
  exec(fmt::format("UPDATE company_settings SET period_closed_through = '{}' WHERE id = 1", date));
  closed_snapshot = snapshot_closed_period(*db);
}

void BillsTest::rate(std::string_view from, std::string_view to, double value, std::string_view date) {
  exec(fmt::format("INSERT INTO exchange_rates (from_currency_code, to_currency_code, rate, "
                   "effective_date, source) VALUES ('{}', '{}', {}, '{}', 'manual')",
                   from, to, value, date));
}

}  // namespace velquorn::test
