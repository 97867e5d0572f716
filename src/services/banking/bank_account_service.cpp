/*
 * Reads, checks and writes the rows of `bank_accounts`, and wraps the page's changes in audited
 * writes. Create and update check the input and look up the ledger account first, then hand the
 * audit service callbacks that write the row and read it back. Delete goes the same audited way
 * but needs no input check, and it switches the active flag off rather than removing the row. The
 * row writers record no audit themselves, so a caller using them directly has to see to that.
 */
#include "services/banking/bank_account_service.h"

#include <fmt/format.h>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/company/validation_service.h"
#include "services/ledger/account_service.h"
#include "services/security/audit_service.h"

namespace velquorn::bank_account_service {

namespace {

constexpr std::string_view kTable = "bank_accounts";
constexpr std::string_view kIdRequired = "Bank account ID required";

AppError not_found(std::int64_t id) {
  return AppError::not_found(fmt::format("Bank account {} not found", id));
}

// The audit text of the account as stored, or the empty text when it cannot be read.
std::optional<std::string> stored_audit_json(db::Database& db, std::int64_t id) {
  auto stored = load_bank_account(db, id);
  return stored ? bank_account_audit_json(*stored) : std::string();
}

}  // namespace

Result<BankAccount> load_bank_account(db::Database& db, std::int64_t id) {
  auto conn = db.lock();
  auto row = db::query_one(conn, std::string(models::kBankAccountSelect) + " WHERE ba.id = ?1",
                           models::map_bank_account_row, id);
  // A row that cannot be read is as good as none to the screens that ask for it.
  if (!row || !*row) return fail(not_found(id));
  return std::move(**row);
}

// Reads the ledger account id alone, without the joined select that `load_bank_account` uses, and
// makes no difference between active and inactive accounts.
Result<std::int64_t> resolve_bank_ledger_account(db::Database& db, std::int64_t bank_account_id) {
  auto c = db.lock();
  auto row = db::query_one(c, "SELECT ledger_account_id FROM bank_accounts WHERE id = ?1",
                           [](const db::Statement& st) { return st.get_opt_int64(0); },
                           bank_account_id);
  // A failed read stays the database error it is; only a missing account (or one without its
  // ledger account) is "not found".
  if (!row) return fail(std::move(row.error()));
  // Three layers are unwrapped here: the read's result, the row that may be missing, and the
  // column that may be NULL. The first was settled above, and the other two both end as "not
  // found".
  if (!*row || !**row)
    return fail(AppError::not_found(fmt::format("bank account {} not found", bank_account_id)));
  return ***row;
}

Result<std::vector<BankAccount>> list_active_bank_accounts(db::Database& db) {
  auto conn = db.lock();
  // The id breaks ties, so two accounts of the same name keep a steady order from one call to the
  // next.
  return db::query_all(
      conn,
      std::string(models::kBankAccountSelect) + " WHERE ba.is_active = 1 ORDER BY ba.name, ba.id",
      models::map_bank_account_row);
}

// The checks stop at the first refusal, so an account with an empty name and a bad balance is told
// about the name. Whether the ledger account exists is not looked at here, as that needs the
// database; create and update do it next.
Status validate_bank_account_input(const BankAccount& account) {
  if (auto r = validation_service::require_non_empty(account.name, "Account name"); !r) return r;
  if (auto r = validation_service::require_not_blank(account.institution_name, "Institution name"); !r)
    return r;
  return money::check_amount(account.current_balance, "Current balance");
}

Result<std::int64_t> insert_bank_account(db::Database& db, const BankAccount& account) {
  auto conn = db.lock();
  return db::insert(conn,
                    "INSERT INTO bank_accounts (name, institution_name, account_type, account_number_last4, "
                    "ledger_account_id, current_balance, is_active) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                    account.name, account.institution_name, models::as_str(account.account_type),
                    account.account_number_last4, account.ledger_account_id, account.current_balance,
                    account.is_active);
}

Status update_bank_account_row(db::Database& db, const BankAccount& account) {
  if (!account.id) return fail(AppError::validation(std::string(kIdRequired)));
  auto conn = db.lock();
  if (auto r = db::execute(conn,
                           "UPDATE bank_accounts SET name = ?1, institution_name = ?2, account_type = ?3, "
                           "account_number_last4 = ?4, ledger_account_id = ?5, current_balance = ?6, "
                           "is_active = ?7, updated_at = datetime('now') WHERE id = ?8",
                           account.name, account.institution_name, models::as_str(account.account_type),
                           account.account_number_last4, account.ledger_account_id,
                           account.current_balance, account.is_active, *account.id);
      !r)
    return r;
  // SQLite counts the rows the WHERE clause matched, even when the new values equal the old ones,
  // so zero means that no row has this id. The count belongs to the connection's latest data
  // change, so it is read while `conn` is still held and before another statement runs.
  if (conn.changes() == 0) return fail(not_found(*account.id));
  return {};
}

// Switching off an account that is already inactive succeeds too, because its row still matches
// and is counted as changed.
Status deactivate_bank_account(db::Database& db, std::int64_t id) {
  auto conn = db.lock();
  if (auto r = db::execute(conn, "UPDATE bank_accounts SET is_active = 0, updated_at = datetime('now') WHERE id = ?1",
                           id);
      !r)
    return r;
  if (conn.changes() == 0) return fail(not_found(id));
  return {};
}

Result<BankAccount> create_bank_account(db::Database& db, const BankAccount& account) {
  if (auto r = validate_bank_account_input(account); !r) return fail(r.error());
  // The loaded ledger account is not used; the call is there for its failure, which stops the
  // insert before anything is written.
  if (auto r = account_service::load_account(db, account.ledger_account_id); !r)
    return fail(r.error());
  // The insert yields the new id, and the second callback uses it to read the account back, so the
  // answer carries stored values and the joined ledger data. The audit text is built from the
  // input.
  return audit_service::create_audited(
      db, kTable, [&] { return insert_bank_account(db, account); },
      [&](std::int64_t id) { return load_bank_account(db, id); },
      bank_account_audit_json(account));
}

Result<BankAccount> update_bank_account(db::Database& db, const BankAccount& account) {
  if (auto r = validate_bank_account_input(account); !r) return fail(r.error());
  // This comes before the dereference of `account.id` below, and it answers ahead of the similar
  // check in `update_bank_account_row`.
  if (!account.id) return fail(AppError::other(std::string(kIdRequired)));
  if (auto r = account_service::load_account(db, account.ledger_account_id); !r)
    return fail(r.error());
  const std::int64_t id = *account.id;
  // The text of the old state comes from a callback that reads the stored row, while the new text
  // is built from the request. The old one must be read before the row is rewritten, or both would
  // describe the new state.
  return audit_service::update_audited(
      db, kTable, id, [&] { return stored_audit_json(db, id); },
      [&] { return update_bank_account_row(db, account); },
      [&](std::int64_t) { return load_bank_account(db, id); }, bank_account_audit_json(account));
}

Status delete_bank_account(db::Database& db, std::int64_t id) {
  return audit_service::delete_audited(
      db, kTable, id, [&] { return stored_audit_json(db, id); },
      [&] { return deactivate_bank_account(db, id); });
}

// Institution and name are the whole text: type, last digits, ledger account and balance do not
// appear in it.
std::string bank_account_audit_json(const BankAccount& account) {
  json j = json::object();
  j["institution_name"] = account.institution_name;
  j["name"] = account.name;
  return j.dump();
}

}  // namespace velquorn::bank_account_service
