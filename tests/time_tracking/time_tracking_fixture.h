#pragma once
// The time-tracking tests' company: a fresh database per test with the time-tracking commands in
// a table, rows of customers and employees made directly, and the books checked against their
// invariants after every scenario. The clock and the local zone are pinned by the tests that
// need them and let go in TearDown.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "support/books_invariants.h"
#include "support/command_fixture.h"

namespace velquorn::test {

class TimeTrackingTest : public CommandDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Direct rows; each answers its id.
  std::int64_t customer(std::string_view company, std::string_view first = "",
                        std::string_view last = "");
  std::int64_t employee(std::string_view first, std::string_view last);
  // A project through create_project with the given fields (name required).
  std::int64_t project(json fields);
  // A time entry through create_time_entry (entry_date and duration_minutes defaulted).
  std::int64_t entry(json fields);

  // Pins the clock at a UTC moment and the local zone `west` hours behind UTC (no summer time).
  void pin(std::chrono::sys_seconds utc, int west = 0);

  std::int64_t audit_rows(std::string_view table, std::string_view action);
  // The newest audit entry of the table: old and new values ("NULL" for NULL).
  std::pair<std::string, std::string> last_audit(std::string_view table);
};

}  // namespace velquorn::test
