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
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {

class CustomersTest : public CompanyDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  Reply call(std::string_view name, json args = json::object()) {
    return call_command(table, states, name, std::move(args));
  }
  // The answer of a call that must succeed.
  json ok(std::string_view name, json args = json::object()) {
    return call_ok(table, states, name, std::move(args));
  }
  // The rejection text of a call that must fail.
  std::string refused(std::string_view name, json args = json::object()) {
    return call_refused(table, states, name, std::move(args));
  }

  // Creates a customer through create_customer from the given fields; returns its id.
  std::int64_t customer(json fields);
  std::int64_t company(std::string_view name) { return customer({{"company_name", name}}); }

  // Adds one row to a table that names customers, dated `date` where the table has a date.
  // Journal entries are posted through the posting core and then tagged with the customer.
  std::int64_t add_row(std::string_view table, std::int64_t customer_id,
                       std::string_view date = "2024-05-01");
  std::int64_t add_contact(std::int64_t customer_id, std::string_view name, bool primary);

  void exec(std::string_view sql) { exec_sql(*db, sql); }
  // The single integer or text of a query with up to two integer parameters.
  std::int64_t integer(std::string_view sql, std::optional<std::int64_t> p1 = std::nullopt,
                       std::optional<std::int64_t> p2 = std::nullopt) {
    return query_int(*db, sql, p1, p2);
  }
  std::optional<std::string> text(std::string_view sql, std::optional<std::int64_t> p1 = std::nullopt) {
    return query_text(*db, sql, p1);
  }

  // Closes the books through the date and remembers what the closed period held.
  void close_books(std::string_view date);

  app::StateRegistry states;
  app::CommandTable table;
  std::optional<ClosedPeriodSnapshot> closed_snapshot;
  int serial = 0;
};

}  // namespace velquorn::test
