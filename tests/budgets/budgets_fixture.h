#pragma once
// The budget tests' company: a fresh database per test with the budget commands in a table,
// short forms of making budgets, lines and alerts through their commands, entries posted through
// the posting core with a class and a location, and the books checked after every scenario.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "support/command_fixture.h"

namespace velquorn::test {

class BudgetsTest : public CommandDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A budget for 2026 through create_budget; answers its id.
  std::int64_t budget(std::string_view name = "Operations", std::string_view status = "active",
                      std::string_view start = "2026-01-01", std::string_view end = "2026-12-31");
  // The line's fields over the year 2026 on the account of that number.
  json item_fields(std::int64_t budget_id, std::string_view account_number, double budgeted,
                   double actual = 0);
  // A line through create_budget_item; answers its id.
  std::int64_t item(std::int64_t budget_id, std::string_view account_number, double budgeted,
                    double actual = 0);
  std::int64_t alert(std::int64_t budget_id, std::optional<std::int64_t> item_id,
                     double threshold, std::string_view type = "threshold");
  std::int64_t add_class(std::string_view name);
  std::int64_t add_location(std::string_view name);

  // Posts a two-line entry, the debit account's line tagged with the class and location given.
  void post(std::string_view date, std::string_view debit_number, std::string_view credit_number,
            double amount, std::optional<std::int64_t> class_id = std::nullopt,
            std::optional<std::int64_t> location_id = std::nullopt);

  // The budget's stored totals.
  std::pair<double, double> totals(std::int64_t budget_id);
  std::int64_t audit_rows(std::string_view table_name);

  int serial = 0;
};

}  // namespace velquorn::test
