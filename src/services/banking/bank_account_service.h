#pragma once
// Bank accounts: reading one with its live balance, the input check, the row writes the page and
// the host share, and the page's create, update and delete (which only deactivates), each with
// its audit row.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "models/banking/bank_account.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::bank_account_service {

using models::BankAccount;

// One bank account, active or not, with the ledger account's name, number and live balance.
// Any failure at all is NotFound "Bank account {id} not found".
Result<BankAccount> load_bank_account(db::Database& db, std::int64_t id);

// The ledger account behind a bank account, for every document that moves money through one:
// NotFound "bank account {id} not found" when there is no such bank account or it names no
// ledger account; a failed read is its database error.
Result<std::int64_t> resolve_bank_ledger_account(db::Database& db, std::int64_t bank_account_id);

// The active bank accounts, by name.
Result<std::vector<BankAccount>> list_active_bank_accounts(db::Database& db);

// "Account name cannot be empty", then "Institution name cannot be blank" (present but blank);
// both Validation. Nothing else is checked.
Status validate_bank_account_input(const BankAccount& account);

// Inserts name, institution, type, last digits, ledger account, balance and the active flag;
// answers the new id. (create_bank_account and update_bank_account refuse a ledger account that
// does not exist first: NotFound "Account {id} not found".)
Result<std::int64_t> insert_bank_account(db::Database& db, const BankAccount& account);

// Rewrites every column of the row named by the record's id from the record and stamps
// updated_at; fields left out of the record clear their columns. Without id: Validation
// "Bank account ID required". An id that names no row changes nothing and is NotFound, so the
// audited write around it rolls back its audit row.
Status update_bank_account_row(db::Database& db, const BankAccount& account);

// Sets is_active to 0 and stamps updated_at; the row and everything pointing at it stay. An id
// that names no row is NotFound.
Status deactivate_bank_account(db::Database& db, std::int64_t id);

// The page's changes. Each is validated first, then written with its audit row in one
// transaction; create and update answer the account as stored. Update without id refuses with
// the plain text "Bank account ID required".
Result<BankAccount> create_bank_account(db::Database& db, const BankAccount& account);
Result<BankAccount> update_bank_account(db::Database& db, const BankAccount& account);
Status delete_bank_account(db::Database& db, std::int64_t id);

// The audit text of an account: {"institution_name":...,"name":...}, compact.
std::string bank_account_audit_json(const BankAccount& account);

}  // namespace velquorn::bank_account_service
