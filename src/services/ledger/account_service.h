#pragma once
// The chart of accounts: reading and changing accounts under the rules that protect the built-in
// accounts, finding the built-in account a posting needs, the account types, and removing an
// account that was never used.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "db/database.h"
#include "models/ledger/account.h"

namespace velquorn::account_service {

using models::Account;
using models::AccountType;

// Every account, active and hidden, by account number (text order: "10000" before "2000").
Result<std::vector<Account>> list_all_accounts(db::Database& db);
// The active accounts only, in the same order: the list behind the account pickers.
Result<std::vector<Account>> list_active_accounts(db::Database& db);
// One account; any failure, a missing row included, is NotFound "Account {id} not found".
Result<Account> load_account(db::Database& db, std::int64_t id);
// Inserts number, name, type, parent, description, built-in flag and active flag; no role and a
// zero balance. Returns the new id.
Result<std::int64_t> insert_account(db::Database& db, const Account& account);
// Changes the stored account: a number used by another account is refused; a built-in account
// keeps its type and parent and may only be hidden while unused. Role, built-in flag and balance
// never change here.
Status update_account_checked(db::Database& db, const Account& account);
// Refuses to hide a built-in account that holds a balance or has lines posted to it.
Status ensure_account_can_be_hidden(db::Database& db, const Account& stored);
// The id of the built-in account a posting names by its default number ("1100", "3900", ...):
// the account holding that number's role, else the account numbered exactly so. A hidden one is
// made active again. NotFound "Account {number} not found" when there is none.
Result<std::int64_t> find_system_account_id(db::Database& db, std::string_view default_number);

// The role a default account number stands for, or none for a number outside the role table.
std::optional<std::string_view> system_role_for_number(std::string_view default_number);
// find_system_account_id for the built-in account a role names ("accounts_payable",
// "checking", ...), found by its role, else by the role's default number. NotFound "No built-in
// account holds the role {role}" for a role outside the table.
Result<std::int64_t> find_role_account_id(db::Database& db, std::string_view role);

// Every account type, by id.
Result<std::vector<AccountType>> load_account_types(db::Database& db);
// The input check of create and update: a number and a name that are not blank.
Status validate_account_input(const Account& account);
// Removes an account that is not built-in, was never posted to, holds no balance, has no
// sub-accounts and is assigned nowhere; refuses otherwise.
Status delete_account_if_unused(db::Database& db, std::int64_t id);

// The audit text of an account: {"account_number": ..., "name": ...}.
std::string account_audit_json(std::string_view account_number, std::string_view name);

// --- changes, each with its audit row in one transaction ------------------------------------

// Validates, inserts and answers the stored account.
Result<Account> create_account(db::Database& db, Account account);
// Validates ("Account ID required" without an id), rewrites and answers the stored account.
Result<Account> update_account(db::Database& db, Account account);
// Deletes an account that nothing refers to.
Status delete_account(db::Database& db, std::int64_t id);

}  // namespace velquorn::account_service
