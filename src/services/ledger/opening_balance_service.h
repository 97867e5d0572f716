#pragma once
// Opening balances: what the business had and owed at the end of the day before it started
// keeping its books here, entered account by account against Opening Balance Equity (3900), and
// the move that empties 3900 into an equity account.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/database.h"

namespace velquorn::opening_balance_service {

struct OpeningAccountBalance {
  std::int64_t account_id = 0;
  std::string account_number;
  std::string name;
  std::string category;
  double amount = 0;  // signed from the account's own side: positive increases it
  std::string date;
  std::int64_t journal_entry_id = 0;
};

struct OpeningDocument {
  std::int64_t id = 0;
  std::string number;
  std::string party;
  std::string date;
  std::string due_date;
  double amount = 0;
  double balance_due = 0;
};

struct OpeningBalances {
  std::optional<std::string> as_of;
  std::vector<OpeningAccountBalance> accounts;
  std::vector<OpeningDocument> invoices;
  std::vector<OpeningDocument> bills;
  double equity_balance = 0;  // positive while 3900 holds a credit balance
  std::int64_t equity_account_id = 0;
};

void to_json(json& j, const OpeningAccountBalance& b);
void to_json(json& j, const OpeningDocument& d);
void to_json(json& j, const OpeningBalances& b);

// Sets (replaces) or, with an amount under half a cent, clears the account's opening balance.
Status post_opening_balance(db::Database& db, std::int64_t account_id, std::string_view date,
                            double amount);
// Everything entered so far, read under one hold of the lock.
Result<OpeningBalances> list_opening_balances(db::Database& db);
// Empties 3900 into the receiving equity account with one entry dated `date`.
Status move_opening_balance_equity(db::Database& db, std::int64_t to_account_id, std::string_view date);

}  // namespace velquorn::opening_balance_service
