/*
 * Prepares the database and command table for each time-tracking test, makes the rows a test
 * starts from and reads back the audit log. Customers and employees are inserted with SQL, while
 * projects and time entries go through their commands and so meet the same checks as any request.
 * Pinning the time changes the clock and the TZ variable for the whole process, so TearDown has to
 * undo both or the next test would inherit them.
 */
#include "time_tracking/time_tracking_fixture.h"

#include <fmt/format.h>

#include <cstdlib>
#include <ctime>

#include "commands/time/time_tracking_commands.h"
#include "common/clock.h"

namespace velquorn::test {

// The base class must open the database first. If it is not there, the assertion leaves SetUp
// before any command is registered. Registration has to come before freeze().
void TimeTrackingTest::SetUp() {
  CommandDbTest::SetUp();
  ASSERT_TRUE(db);
  register_time_tracking_commands(table);
  table.freeze();
}

void TimeTrackingTest::TearDown() {
  // TearDown also runs after a failed SetUp, when there may be no database to check.
  if (db) {
    EXPECT_TRUE(books_invariants(*db));
  }
  clock::set_fixed(std::nullopt);
  unsetenv("TZ");
  tzset();
}

std::int64_t TimeTrackingTest::customer(std::string_view company, std::string_view first,
                                        std::string_view last) {
  auto c = db->lock();
  auto st = c.prepare("INSERT INTO customers (company_name, first_name, last_name) VALUES (?1, ?2, ?3)");
  EXPECT_TRUE(st.has_value());
  if (!st) return 0;
  // An empty name is stored as NULL, not as an empty string.
  auto nullable = [](std::string_view s) { return s.empty() ? std::optional<std::string>{} : std::optional<std::string>(s); };
  st->bind_all(nullable(company), nullable(first), nullable(last));
  EXPECT_TRUE(st->run().has_value());
  // The id is read while c is still held from the insert, so it belongs to this row.
  return c.last_insert_rowid();
}

std::int64_t TimeTrackingTest::employee(std::string_view first, std::string_view last) {
  auto c = db->lock();
  auto st = c.prepare("INSERT INTO employees (first_name, last_name, pay_rate) VALUES (?1, ?2, 20)");
  EXPECT_TRUE(st.has_value());
  if (!st) return 0;
  st->bind_all(first, last);
  auto r = st->run();
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message);
  return c.last_insert_rowid();
}

std::int64_t TimeTrackingTest::project(json fields) {
  auto stored = ok("create_project", {{"project", std::move(fields)}});
  // Gives 0 when the reply carries no integer id, so a failed create does not throw here.
  return stored.is_object() && stored["id"].is_number_integer() ? stored["id"].get<std::int64_t>() : 0;
}

std::int64_t TimeTrackingTest::entry(json fields) {
  // Defaults fill in only absent keys; a key sent as null is passed on as null.
  if (!fields.contains("entry_date")) fields["entry_date"] = "2024-06-10";
  if (!fields.contains("duration_minutes")) fields["duration_minutes"] = 60;
  auto stored = ok("create_time_entry", {{"entry", std::move(fields)}});
  return stored.is_object() && stored["id"].is_number_integer() ? stored["id"].get<std::int64_t>() : 0;
}

void TimeTrackingTest::pin(std::chrono::sys_seconds utc, int west) {
  // In a POSIX TZ string a positive offset lies west of UTC: "XST5" turns 22:00 UTC into 17:00
  // local. Naming no second zone means no summer time, and tzset() makes the C library read the
  // new value.
  const std::string zone = fmt::format("XST{}", west);
  setenv("TZ", zone.c_str(), 1);
  tzset();
  clock::set_fixed(utc);
}

std::int64_t TimeTrackingTest::audit_rows(std::string_view table_name, std::string_view action) {
  return integer(fmt::format("SELECT COUNT(*) FROM audit_log WHERE table_name = '{}' AND action = '{}'",
                             table_name, action));
}

std::pair<std::string, std::string> TimeTrackingTest::last_audit(std::string_view table_name) {
  const auto where = fmt::format("FROM audit_log WHERE table_name = '{}' ORDER BY id DESC LIMIT 1", table_name);
  // "NULL" stands for a column that is NULL, while "?" means the query gave no value, for instance
  // because the table has no audit row.
  return {text("SELECT COALESCE(old_values, 'NULL') " + where).value_or("?"),
          text("SELECT COALESCE(new_values, 'NULL') " + where).value_or("?")};
}

}  // namespace velquorn::test
