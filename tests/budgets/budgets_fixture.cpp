/*
 * Sets up and tears down each budget test and gives it short helpers for making data. Budgets,
 * items and alerts go through the command table, while classes and locations are inserted with
 * plain SQL and journal entries go to the ledger service directly. Ids returned by one helper feed
 * the next: a budget's id goes into its items and alerts, a class or location id into a posted
 * entry.
 */
#include "budgets/budgets_fixture.h"

#include <fmt/format.h>

#include "commands/reports/budget_commands.h"
#include "common/clock.h"
#include "models/ledger/journal_entry.h"
#include "services/ledger/ledger_service.h"
#include "support/books_invariants.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {

void BudgetsTest::SetUp() {
  CommandDbTest::SetUp();
  // A fatal failure here ends SetUp and makes GoogleTest skip the test body, but TearDown still
  // runs.
  ASSERT_TRUE(db);
  pin_clock_to_mid_june_2024();
  register_budget_commands(table);
  table.freeze();
}

void BudgetsTest::TearDown() {
  // The database can be missing when SetUp stopped early, so the books are checked only if it was
  // opened.
  if (db) {
    EXPECT_TRUE(books_invariants(*db, nullptr));
  }
  // Stands outside the condition so that the pinned time is released even when no database was
  // opened.
  clock::set_fixed(std::nullopt);
}

std::int64_t BudgetsTest::budget(std::string_view name, std::string_view status,
                                 std::string_view start, std::string_view end) {
  auto id = ok("create_budget", {{"budget",
                                  {{"name", name},
                                   {"fiscal_year", 2026},
                                   {"start_date", start},
                                   {"end_date", end},
                                   {"budget_type", "annual"},
                                   {"status", status},
                                   {"total_budgeted", 0},
                                   {"total_spent", 0}}}});
  // A reply that is not an integer gives 0 instead of letting the JSON conversion throw.
  return id.is_number_integer() ? id.get<std::int64_t>() : 0;
}

json BudgetsTest::item_fields(std::int64_t budget_id, std::string_view account_number,
                              double budgeted, double actual) {
  // The period is the whole of 2026 whatever dates the budget has, and the account number is
  // turned into an account id here.
  return {{"budget_id", budget_id},     {"account_id", account(account_number)},
          {"period_start", "2026-01-01"}, {"period_end", "2026-12-31"},
          {"budgeted_amount", budgeted}, {"actual_amount", actual},
          {"variance", 0}};
}

std::int64_t BudgetsTest::item(std::int64_t budget_id, std::string_view account_number,
                               double budgeted, double actual) {
  auto id = ok("create_budget_item",
               {{"item", item_fields(budget_id, account_number, budgeted, actual)}});
  return id.is_number_integer() ? id.get<std::int64_t>() : 0;
}

std::int64_t BudgetsTest::alert(std::int64_t budget_id, std::optional<std::int64_t> item_id,
                                double threshold, std::string_view type) {
  auto id = ok("create_budget_alert", {{"alert",
                                        {{"budget_id", budget_id},
                                         {"budget_item_id", item_id},
                                         {"alert_type", type},
                                         {"threshold_percent", threshold},
                                         {"is_enabled", true}}}});
  return id.is_number_integer() ? id.get<std::int64_t>() : 0;
}

std::int64_t BudgetsTest::add_class(std::string_view name) {
  exec(fmt::format("INSERT INTO classes (name) VALUES ('{}')", name));
  // Read straight after the insert, the highest id is the new row's as long as ids rise.
  return integer("SELECT MAX(id) FROM classes");
}

std::int64_t BudgetsTest::add_location(std::string_view name) {
  exec(fmt::format("INSERT INTO locations (name) VALUES ('{}')", name));
  return integer("SELECT MAX(id) FROM locations");
}

void BudgetsTest::post(std::string_view date, std::string_view debit_number,
                       std::string_view credit_number, double amount,
                       std::optional<std::int64_t> class_id,
                       std::optional<std::int64_t> location_id) {
  models::JournalEntry e;
  // Counts up before use, so a test's entries are B-1, B-2 and so on; each test has a new fixture
  // object and starts again at B-1.
  e.entry_number = fmt::format("B-{}", ++serial);
  e.entry_date = std::string(date);
  e.is_posted = true;
  models::JournalEntryLine d, c;
  d.account_id = account(debit_number);
  d.debit_amount = amount;
  d.line_order = 1;
  // Both lines get the same class and location, the credit line as well as the debit line.
  d.class_id = class_id;
  d.location_id = location_id;
  c.account_id = account(credit_number);
  // The same amount as the debit, so the two lines balance.
  c.credit_amount = amount;
  c.line_order = 2;
  c.class_id = class_id;
  c.location_id = location_id;
  e.lines = {d, c};
  auto id = ledger_service::post(*db, e);
  // Ends this helper but not the calling test, which runs on with the failure recorded.
  ASSERT_TRUE(id.has_value()) << id.error().message;
}

std::pair<double, double> BudgetsTest::totals(std::int64_t budget_id) {
  return {real("SELECT total_budgeted FROM budgets WHERE id = ?1", budget_id),
          real("SELECT total_spent FROM budgets WHERE id = ?1", budget_id)};
}

std::int64_t BudgetsTest::audit_rows(std::string_view table_name) {
  return integer(
      fmt::format("SELECT COUNT(*) FROM audit_log WHERE table_name = '{}'", table_name));
}

}  // namespace velquorn::test
