#pragma once
// The register tests' company: the bank, reconciliation and register commands in one table, the
// clock pinned to 2024-06-15, short forms for writing register entries and reconciling, and the
// books checked against their invariants after every scenario.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "models/ledger/journal_entry.h"
#include "support/books_invariants.h"
#include "support/command_fixture.h"

namespace velquorn::test {

class RegisterTest : public CommandDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // SetUp from the books an earlier test of the fixture wrote and kept in `seed`: true when they
  // were there to copy; false when the test starts from a fresh company, writes them itself and
  // keeps them (seed.keep(*db)) with what the fixture reads of them kept beside.
  bool set_up_from(SeededCompany& seed);

  // A bank account on the ledger account numbered `ledger`; answers its id.
  std::int64_t bank_account(std::string_view name = "Operating", std::string_view ledger = "1010",
                            std::string_view type = "checking");

  // A register entry as the page sends it; `extra` adds or replaces keys.
  json entry(std::int64_t account, std::string_view type, std::string_view date, double amount,
             json extra = json::object());
  // Writes an entry through create_bank_register_entry; answers the journal entry id.
  std::int64_t write(const json& entry);
  std::int64_t check(std::int64_t account, std::string_view date, double amount,
                     json extra = json::object());
  std::int64_t deposit(std::int64_t account, std::string_view date, double amount,
                       json extra = json::object());

  // The id of the entry's (first) line on the bank account's ledger account.
  std::int64_t bank_line(std::int64_t entry_id, std::int64_t account);

  // Starts a reconciliation; answers its id.
  std::int64_t start(std::int64_t account, std::string_view date, double ending);
  // Ticks a line (or takes the tick back); answers the whole worksheet's reply text, which most
  // ticks leave unread: a long one cost more to parse than the tick did.
  std::string clear(std::int64_t reconciliation, std::int64_t line, bool cleared = true);

  std::int64_t ledger(std::string_view number);
  // Every line of the account's register, newest first, as the listing shapes them, each with the
  // running balance a plain sum of the lines from the oldest gives: what any window of it is held
  // against, read beneath the windows.
  json whole_register(std::int64_t account);
  // One journal line on the account numbered `number`.
  models::JournalEntryLine journal_line(std::string_view number, double debit, double credit,
                                        std::int32_t order = 0,
                                        std::optional<std::string> description = std::nullopt);
};

}  // namespace velquorn::test
