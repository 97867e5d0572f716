#pragma once
// The ledger tests' company: a fresh database per test, the clock pinned to 2024-06-15, and the
// books checked against their invariants after every scenario.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/ledger/journal_entry.h"
#include "support/books_invariants.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {

inline constexpr std::string_view kToday = "2024-06-15";

struct LineSpec {
  std::string_view account;  // account number
  double debit = 0;
  double credit = 0;
  std::optional<std::string> description = std::nullopt;
};

// True for the prefix followed by exactly eight upper-case hexadecimal digits ("JE-9F3A07C2").
bool is_system_number(std::string_view number, std::string_view prefix);

class LedgerTest : public CompanyDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::int64_t account_id(std::string_view number) { return test::account_id(*db, number); }
  double balance_of(std::string_view number);
  // Runs one statement that takes no values and returns nothing (test set-up only).
  void exec(std::string_view sql) { exec_sql(*db, sql); }
  // The single integer or text a query gives (test inspection only).
  std::int64_t scalar_int(std::string_view sql, std::optional<std::int64_t> param = std::nullopt) {
    return query_int(*db, sql, param);
  }
  std::optional<std::string> scalar_text(std::string_view sql, std::optional<std::int64_t> param = std::nullopt) {
    return query_text(*db, sql, param);
  }
  // Creates an ordinary (not built-in) account and returns its id.
  std::int64_t add_account(std::string_view number, std::string_view name, std::int64_t type_id);

  models::JournalEntry entry(std::string number, std::string date, std::initializer_list<LineSpec> lines,
                             std::optional<std::string> source_type = std::nullopt,
                             std::optional<std::int64_t> source_id = std::nullopt);
  // Posts through the posting core; fails the test when the posting fails.
  std::int64_t post(const models::JournalEntry& e);

  // Closes the books through the date and remembers what the closed period held, so that the
  // check after the scenario can tell whether anything in it changed.
  void close_books(std::string_view date);

  bool check_books_after = true;
  std::optional<ClosedPeriodSnapshot> closed_snapshot;
};

}  // namespace velquorn::test
