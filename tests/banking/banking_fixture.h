#pragma once
// The banking tests' company: a fresh database per test with the bank commands in a table, the
// clock pinned to 2024-06-15, and the books checked against their invariants after every
// scenario.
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

class BankingTest : public CommandDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A bank account on the ledger account numbered `ledger` (the chart's checking account by
  // default), created through create_bank_account; returns its id.
  std::int64_t bank_account(std::string_view name = "Operating", std::string_view ledger = "1010");

  // Adds one bank line directly; answers its id.
  std::int64_t add_line(std::int64_t account, std::string_view date, double amount,
                        std::string_view description, std::string_view status = "unreconciled",
                        std::optional<std::string> payee = std::nullopt,
                        std::optional<std::string> memo = std::nullopt);

};

}  // namespace velquorn::test
