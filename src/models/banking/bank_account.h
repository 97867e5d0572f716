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

// Reads a row of kBankAccountSelect by column name. The stored type is read leniently; a NULL
// name, type, ledger account or active flag, or a balance NULL in both places, fails.
Result<BankAccount> map_bank_account_row(const db::Statement& st);

void to_json(json& j, const BankAccount& a);
// name, account_type, ledger_account_id and current_balance are required; the type must be one
// of its six words exactly. is_active defaults to true. The read-only fields, last_synced_at and
// the timestamps are not read.
Status read_input(const json& j, BankAccount& out);
void from_json(const json& j, BankAccount& out);

}  // namespace velquorn::models
