#pragma once
// A bank line: one row of `bank_transactions`, a line of a statement or feed of one bank account.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/kind_words.h"

namespace velquorn::models {

struct BankTransaction {
  std::optional<std::int64_t> id;
  std::int64_t bank_account_id = 0;
  std::optional<std::string> transaction_id;
  std::string transaction_date;
  std::optional<std::string> post_date;
  std::string description;
  std::optional<std::string> original_description;
  double amount = 0;  // signed: positive is money into the account
  std::optional<std::string> transaction_type;
  std::optional<std::string> category;
  std::optional<std::string> check_number;
  std::optional<std::string> memo;
  std::optional<std::string> payee;
  ReconciliationStatus reconciliation_status = ReconciliationStatus::Unreconciled;
  std::optional<std::int64_t> matched_journal_entry_id;
  std::optional<std::string> reconciled_at;
  std::optional<std::string> reconciled_by;
  std::optional<std::string> import_batch_id;
  std::optional<std::string> created_at;
  std::int64_t row_version = 0;
  std::optional<std::string> bank_account_name;     // the account's name
  std::optional<std::string> matched_entry_number;  // the matched entry's number
};

// The head of every read of bank lines: each line with its account's name and its matched
// entry's number; a line whose account or entry is gone still reads, with those NULL.
inline constexpr std::string_view kBankTransactionSelect =
    "SELECT bt.*, ba.name as bank_name, je.entry_number FROM bank_transactions bt "
    "LEFT JOIN bank_accounts ba ON ba.id = bt.bank_account_id "
    "LEFT JOIN journal_entries je ON je.id = bt.matched_journal_entry_id";

// Reads a row of kBankTransactionSelect by column name. The status is read leniently (any text
// not naming another state is unreconciled) but must not be NULL; a NULL date, description or
// amount fails.
Result<BankTransaction> map_bank_transaction_row(const db::Statement& st);

void to_json(json& j, const BankTransaction& t);

}  // namespace velquorn::models
