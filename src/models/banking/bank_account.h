#pragma once
// A bank account: one row of `bank_accounts`, carried in the books by one ledger account.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/kind_words.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct BankAccount {
  std::optional<std::int64_t> id;
  std::string name;
  std::optional<std::string> institution_name;
  BankAccountType account_type = BankAccountType::Checking;
  std::optional<std::string> account_number_last4;
  std::int64_t ledger_account_id = 0;
  // On read, the live balance: the ledger account's balance when it has one.
  double current_balance = 0;
  std::optional<std::string> last_synced_at;
  bool is_active = true;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::int64_t row_version = 0;
  std::optional<std::string> ledger_account_name;    // read only
  std::optional<std::string> ledger_account_number;  // read only
};

// One bank account with its ledger account's name and number and the live balance.
inline constexpr std::string_view kBankAccountSelect =
    "SELECT ba.*, a.name as ledger_name, a.account_number as ledger_number, "
    "COALESCE(a.current_balance, ba.current_balance) AS live_balance "
    "FROM bank_accounts ba LEFT JOIN accounts a ON a.id = ba.ledger_account_id";

// A stored type read leniently (parse_bank_account_type); a NULL fails the row.
Result<BankAccountType> read_bank_account_type_column(const db::Statement& st, const rows::Col& c);
// The balance from the column `c` (the live one), else from `current_balance`
// (read_bank_account_balance).
Result<double> read_bank_account_balance_column(const db::Statement& st, const rows::Col& c);

// name, account_type, ledger_account_id and current_balance are required; the type must be one
// of its six words exactly (checked after the other fields). is_active defaults to true. The
// read-only fields, last_synced_at and the timestamps are not read.
// The row's balance is the live one: the ledger account's when it has one.
VQ_RECORD(BankAccount, query_rows,
          VQ_OPT(id), VQ_REQ(name), VQ_OPT(institution_name),
          VQ_REQ(account_type)
              .row_with(&read_bank_account_type_column)
              .then_check(&record::strict_word<BankAccountType>),
          VQ_OPT(account_number_last4), VQ_REQ(ledger_account_id),
          VQ_REQ(current_balance).col("live_balance").row_with(&read_bank_account_balance_column),
          VQ_OUT(last_synced_at),
          VQ_DEF(is_active, true).flag64(), VQ_OUT(created_at), VQ_OUT(updated_at),
          VQ_OUT(row_version), VQ_OUT(ledger_account_name).col("ledger_name").joined(),
          VQ_OUT(ledger_account_number).col("ledger_number").joined());
// Reads a row of kBankAccountSelect by column name (map_row<BankAccount>). The stored type is
// read leniently; a NULL name, type, ledger account or active flag, or a balance NULL in both
// places, fails.
Result<BankAccount> map_bank_account_row(const db::Statement& st);

}  // namespace velquorn::models
