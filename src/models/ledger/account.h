#pragma once
// An account of the chart (one row of `accounts` with its type) and an account type.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/record_fields.h"

namespace velquorn::models {

// The five categories of the chart, one per account type.
inline constexpr std::array<std::string_view, 5> kAccountCategoryWords{"asset", "liability", "equity",
                                                                       "revenue", "expense"};

struct Account {
  std::optional<std::int64_t> id;
  std::string account_number;
  std::string name;
  std::int64_t account_type_id = 0;
  std::optional<std::int64_t> parent_account_id;
  std::optional<std::string> description;
  bool is_system_account = false;
  std::optional<std::string> system_role;
  bool is_active = true;
  // Debit-positive running balance: every line ever posted adds its debit minus its credit.
  double current_balance = 0;
  std::optional<std::string> account_type_name;
  std::optional<std::string> category;
  std::optional<std::string> normal_balance;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::int64_t row_version = 0;
};

// Every read of accounts: the account with its type's name, category and normal balance.
// Readers append their WHERE and ORDER BY.
inline constexpr std::string_view kAccountSelect =
    "SELECT a.*, at.name as type_name, at.category, at.normal_balance "
    "FROM accounts a LEFT JOIN account_types at ON at.id = a.account_type_id";

// account_number, name and account_type_id are required; is_active defaults to true,
// is_system_account to false, current_balance to 0; the rest may be left out. Its row is the
// table's with its type's name, category and normal balance joined (kAccountSelect); a stored flag
// is true when it is not 0.
VQ_RECORD(Account, table("accounts"),
          VQ_OPT(id), VQ_REQ(account_number), VQ_REQ(name), VQ_REQ(account_type_id),
          VQ_OPT(parent_account_id), VQ_OPT(description),
          VQ_DEF(is_system_account, false).nonzero(), VQ_OPT(system_role).lenient(std::nullopt),
          VQ_DEF(is_active, true).nonzero(), VQ_DEF(current_balance, 0.0),
          VQ_OPT(account_type_name).col("type_name").joined(),
          VQ_OPT(category).joined().one_of(kAccountCategoryWords), VQ_OPT(normal_balance).joined(),
          VQ_OPT(created_at), VQ_OPT(updated_at),
          VQ_OUT(row_version), skip_column("created_by"), skip_column("updated_by"));

// Reads the columns by name; a role that cannot be read is absent, any other failing column
// fails the row.
Result<Account> map_account_row(const db::Statement& st);

struct AccountType {
  std::int64_t id = 0;
  std::string name;
  std::string category;        // asset, liability, equity, revenue or expense
  std::string normal_balance;  // debit or credit
};

VQ_REPLY(AccountType, table("account_types"),
         VQ_OUT(id), VQ_OUT(name), VQ_OUT(category).one_of(kAccountCategoryWords),
         VQ_OUT(normal_balance));

Result<AccountType> map_account_type_row(const db::Statement& st);

}  // namespace velquorn::models
