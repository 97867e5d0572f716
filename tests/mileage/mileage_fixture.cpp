/*
 * Builds the company that a mileage test runs against and turns short calls into command requests.
 * The base fixture's setup comes first, because the later steps use its database and its command
 * table. The helpers then chain: an approved trip is logged and approved through two commands, and
 * a payment sends the request that pay_request shapes, drawing on the bank account found during
 * setup. After the test the books are checked and the clock is let go.
 */
#include "mileage/mileage_fixture.h"

#include <fmt/format.h>

#include "commands/mileage/mileage_commands.h"
#include "common/clock.h"
#include "support/books_invariants.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {

void MileageTest::SetUp() {
  CommandDbTest::SetUp();
  ASSERT_TRUE(db);
  pin_clock_to_mid_june_2024();
  register_mileage_commands(table);
  table.freeze();
  // Every payment request carries this id, so it must be set before a test calls pay or
  // pay_request.
  bank = bank_account("1000");
}

// The books check needs a database and is skipped without one, while the clock is unpinned either
// way, so no fixed time reaches the next test.
void MileageTest::TearDown() {
  if (db) { EXPECT_TRUE(books_invariants(*db, nullptr)); }
  clock::set_fixed(std::nullopt);
}

json MileageTest::trip_fields(std::string_view date, double amount, std::string_view from,
                              std::string_view to) {
  // The amount is the distance at the rate: ten miles at a tenth of it a mile.
  return {{"entry_date", date},        {"starting_location", from}, {"ending_location", to},
          {"distance", 10.0},          {"rate_per_mile", amount / 10},     {"total_amount", amount}};
}

std::int64_t MileageTest::trip(json fields) {
  return ok("create_mileage_entry", {{"entry", std::move(fields)}})["id"].get<std::int64_t>();
}

std::int64_t MileageTest::approved(std::string_view date, double amount) {
  const auto id = trip_on(date, amount);
  ok("approve_mileage_entry", {{"id", id}});
  return id;
}

std::int64_t MileageTest::vehicle(std::string_view name) {
  return ok("create_vehicle", {{"vehicle", {{"name", name}}}})["id"].get<std::int64_t>();
}

json MileageTest::pay_request(const std::vector<std::int64_t>& ids, std::string_view date,
                              std::optional<std::string> reference) {
  json request = {{"entry_ids", ids}, {"date", date}, {"bank_account_id", bank}};
  // Without a reference the key is left out of the request altogether, not sent as null.
  if (reference) request["reference"] = *reference;
  return {{"request", request}};
}

json MileageTest::pay(const std::vector<std::int64_t>& ids, std::string_view date,
                      std::optional<std::string> reference) {
  return ok("reimburse_mileage_entries", pay_request(ids, date, std::move(reference)));
}

std::int64_t MileageTest::audit_rows(std::string_view table_name) {
  // The names are the tests' own literals.
  return integer(fmt::format("SELECT COUNT(*) FROM audit_log WHERE table_name = '{}'", table_name));
}

// Joins the rows into one string, so a test compares two calls to see that nothing changed. The
// row version shows a trip rewritten with equal values. COALESCE is needed because joining NULL
// gives NULL, and group_concat would then drop that trip. Entries and lines appear by id only: an
// added or removed one shows, an edited text does not.
std::string MileageTest::books_and_trips() {
  return text("SELECT group_concat(x, ';') FROM (SELECT 'm' || id || ':' || status || ':' || "
              "COALESCE(reimbursement_entry_id, '-') || ':' || COALESCE(reimbursed_on, '-') || ':' "
              "|| row_version AS x FROM mileage_entries UNION ALL SELECT 'e' || id FROM "
              "journal_entries UNION ALL SELECT 'l' || id FROM journal_entry_lines UNION ALL "
              "SELECT 'a' || id || ':' || is_active FROM accounts UNION ALL SELECT 'u' || id FROM "
              "audit_log)")
      .value_or("");
}

}  // namespace velquorn::test
