/*
 * Gives the asset tests a company database, the ledger commands and a clock pinned to mid-June
 * 2024. The helpers build a valid record, lay a test's changes over it and send it through the
 * commands, so argument reading is tested along with the service. Closing the books leaves a
 * snapshot that the teardown checks the books against.
 */
#include "assets/assets_fixture.h"

#include "commands/ledger/ledger_commands.h"
#include "common/clock.h"
#include "services/ledger/ledger_service.h"
#include "support/company_fixture.h"
#include "support/recorded_rows.h"

namespace velquorn::test {

void AssetsTest::SetUp() {
  CommandDbTest::SetUp();
  ASSERT_TRUE(db);
  pin_clock_to_mid_june_2024();
  // Registration has to come before the freeze.
  register_ledger_commands(table);
  table.freeze();
}

void AssetsTest::TearDown() {
  // TearDown also runs when SetUp failed, and then there may be no database to check.
  if (db && check_books_after) {
    EXPECT_TRUE(books_invariants(*db, closed_snapshot ? &*closed_snapshot : nullptr));
  }
  // Releases the pinned clock, which would otherwise carry over to later tests in the same
  // process.
  clock::set_fixed(std::nullopt);
}

json AssetsTest::asset(const json& changes) {
  json a = {{"name", "Delivery van"},
            {"asset_account_id", account("1500")},
            {"accumulated_account_id", account("1510")},
            {"expense_account_id", account("6600")},
            {"acquired_date", "2024-01-15"},
            {"in_service_date", "2024-01-15"},
            {"cost", 1200},
            {"salvage_value", 0},
            {"useful_life_months", 12},
            {"method", "straight_line"}};
  // An empty `{}` arrives as null, which update() would throw on.
  if (changes.is_object()) a.update(changes);
  return a;
}

std::int64_t AssetsTest::save(const json& changes) {
  auto id = ok("save_fixed_asset", {{"asset", asset(changes)}});
  return id.is_number_integer() ? id.get<std::int64_t>() : -1;
}

json AssetsTest::listed(std::int64_t id) {
  for (const auto& a : ok("list_fixed_assets"))
    if (a["id"] == id) return a;
  // Records the failure without stopping the test.
  ADD_FAILURE() << "asset " << id << " is not listed";
  return json::object();
}

json AssetsTest::schedule(const json& record) { return ok("get_depreciation_schedule", {{"asset", record}}); }

std::string AssetsTest::books_text() {
  return rows_as_text(*db, "SELECT id, entry_number, entry_date, source_type, source_id FROM journal_entries ORDER BY id") +
         rows_as_text(*db, "SELECT * FROM journal_entry_lines ORDER BY id") +
         rows_as_text(*db, "SELECT id, current_balance, is_active FROM accounts ORDER BY id") +
         rows_as_text(*db, "SELECT * FROM fixed_asset_depreciation ORDER BY id") +
         rows_as_text(*db, "SELECT * FROM fixed_assets ORDER BY id");
}

void AssetsTest::close_books(const std::string& date) {
  ASSERT_TRUE(ledger_service::close_books_through(*db, date));
  // Reached only if the close succeeded.
  closed_snapshot = snapshot_closed_period(*db);
}

}  // namespace velquorn::test
