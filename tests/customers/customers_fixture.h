#pragma once
// The customer tests' company: a fresh database per test with the customer commands in a table,
// the clock pinned to 2024-06-15, rows of every table that can name a customer, and the books
// checked against their invariants after every scenario.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/command_table.h"
#include "common/json.h"
#include "support/books_invariants.h"
#include "support/command_call.h"
#include "support/command_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {

class CustomersTest : public CommandDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates a customer through create_customer from the given fields; returns its id.
  std::int64_t customer(json fields);
  std::int64_t company(std::string_view name) { return customer({{"company_name", name}}); }

  // Adds one row to a table that names customers, dated `date` where the table has a date.
  // Journal entries are posted through the posting core and then tagged with the customer.
  std::int64_t add_row(std::string_view table, std::int64_t customer_id,
                       std::string_view date = "2024-05-01");
  std::int64_t add_contact(std::int64_t customer_id, std::string_view name, bool primary);

  // Closes the books through the date and remembers what the closed period held.
  void close_books(std::string_view date);

  std::optional<ClosedPeriodSnapshot> closed_snapshot;
  int serial = 0;
};

}  // namespace velquorn::test
