#pragma once
// The base of the command tests: a fresh company database per test held as the program's shared
// database state, an empty command table the test fills and freezes in its own SetUp, and short
// forms of calling a command and of reading back what it wrote.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/command_table.h"
#include "common/json.h"
#include "support/command_call.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {

class CommandDbTest : public CompanyDbTest {
 protected:
  void SetUp() override {
    CompanyDbTest::SetUp();
    if (db) states.manage(shared_db_view());
  }

  Reply call(std::string_view name, json args = json::object()) {
    return call_command(table, states, name, std::move(args));
  }
  // The answer of a call that must succeed.
  json ok(std::string_view name, json args = json::object()) {
    return call_ok(table, states, name, std::move(args));
  }
  // The reply text of a call that must succeed, for same_reply.
  std::string ok_text(std::string_view name, json args = json::object()) {
    return call_ok_text(table, states, name, std::move(args));
  }
  // The rejection text of a call that must fail.
  std::string refused(std::string_view name, json args = json::object()) {
    return call_refused(table, states, name, std::move(args));
  }

  void exec(std::string_view sql) { exec_sql(*db, sql); }
  // The single value of a query with up to two integer parameters.
  std::int64_t integer(std::string_view sql, std::optional<std::int64_t> p1 = std::nullopt,
                       std::optional<std::int64_t> p2 = std::nullopt) {
    return query_int(*db, sql, p1, p2);
  }
  double real(std::string_view sql, std::optional<std::int64_t> p1 = std::nullopt,
              std::optional<std::int64_t> p2 = std::nullopt) {
    return query_real(*db, sql, p1, p2);
  }
  std::optional<std::string> text(std::string_view sql, std::optional<std::int64_t> p1 = std::nullopt,
                                  std::optional<std::int64_t> p2 = std::nullopt) {
    return query_text(*db, sql, p1, p2);
  }
  // Rows of a table, for "nothing was written" checks.
  std::int64_t count(std::string_view table_name) {
    return integer(std::string("SELECT COUNT(*) FROM ") + std::string(table_name));
  }

  // The chart's account with that number, a bank account on a ledger account of that number (see
  // add_bank_account), and what is posted to the account of that number.
  std::int64_t account(std::string_view number) { return account_id(*db, number); }
  std::int64_t bank_account(std::string_view number) { return add_bank_account(*db, number); }
  double posted(std::string_view number) { return posted_to(*db, number); }

  app::StateRegistry states;
  app::CommandTable table;
};

}  // namespace velquorn::test
