#pragma once
// The bank review tests' company: a fresh database per test with the banking commands in a
// table, the clock pinned to 2024-06-15, bank accounts and their lines inserted as rows, entries
// posted through the posting core, and the books checked against their invariants after every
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
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {

class BankTest : public CompanyDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  Reply call(std::string_view name, json args = json::object()) {
    return call_command(table, states, name, std::move(args));
  }
  json ok(std::string_view name, json args = json::object()) {
    return call_ok(table, states, name, std::move(args));
  }
  std::string refused(std::string_view name, json args = json::object()) {
    return call_refused(table, states, name, std::move(args));
  }

  // A bank account carried by the chart's account with that number.
  std::int64_t bank_account(std::string_view name, std::string_view ledger_number);
  // A bank line as a row, as an import would store it.
  std::int64_t line(std::int64_t bank_account_id, std::string_view date, double amount,
                    std::string_view description, std::string_view status = "unreconciled");
  // A two-line entry between the accounts with these numbers: `amount` debited to the first and
  // credited to the second (a negative amount the other way round).
  std::int64_t entry(std::string_view date, std::string_view debit_number, std::string_view credit_number,
                     double amount, std::optional<std::string> description = std::nullopt);
  std::int64_t vendor(std::string_view company_name);
  std::int64_t customer(std::optional<std::string> company, std::optional<std::string> first,
                        std::optional<std::string> last);

  std::string status_of(std::int64_t line_id);
  std::optional<std::int64_t> match_of(std::int64_t line_id);
  double balance(std::string_view account_number);
  std::int64_t count(std::string_view sql, std::optional<std::int64_t> p1 = std::nullopt,
                     std::optional<std::int64_t> p2 = std::nullopt) {
    return query_int(*db, sql, p1, p2);
  }
  // Every row of the entry's lines as "number:debit:credit" in line order, amounts with two
  // decimals, for comparing whole entries at a glance.
  std::string lines_of(std::int64_t entry_id);
  std::optional<std::string> description_of(std::int64_t entry_id) {
    return query_text(*db, "SELECT description FROM journal_entries WHERE id = ?1", entry_id);
  }

  void close_books(std::string_view date);
  // A finalized reconciliation of the bank account holding the entry's lines on its ledger
  // account.
  void finalize_reconciliation(std::int64_t bank_account_id, std::int64_t entry_id);

  app::StateRegistry states;
  app::CommandTable table;
  std::optional<ClosedPeriodSnapshot> closed_snapshot;
  int serial = 0;
};

}  // namespace velquorn::test
