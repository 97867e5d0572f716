/*
 * Reads and changes the chart of accounts, and finds the built-in accounts that postings need. The
 * public create, update and delete functions hand callbacks to audit_service, which runs the
 * checked write, the reload and the before text from here. Reads map stored rows and then pass
 * through balances_from_lines, which replaces the balances while the month totals are not ready.
 * Built-in accounts are found by a role stored on the account, with the default number as
 * fallback, so renumbering does not lose them. Functions take the database lock themselves, and
 * some call others while holding it.
 */
#include "services/ledger/account_service.h"
#include "common/text_cut.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <unordered_map>
#include <utility>

#include "common/json.h"
#include "common/money.h"
#include "db/all_rows.h"
#include "db/month_balances.h"
#include "db/totals_build_steps.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/ledger/account_cents.h"
#include "services/ledger/ledger_service.h"
#include "services/security/audit_service.h"
#include "services/company/validation_service.h"

namespace velquorn::account_service {

namespace {

// Pairs a default number with the role stored on the account. The number here is fixed while the
// account's own may change: if receivables move from 1100 to 1150, a posting that asks for "1100"
// still reaches them through "accounts_receivable".
struct RoleRow {
  std::string_view number;
  std::string_view role;
};

// The built-in accounts the postings name by their default number.
constexpr std::array<RoleRow, 25> kRoles{{
    {"1000", "cash"},
    {"1010", "checking"},
    {"1050", "undeposited_funds"},
    {"1100", "accounts_receivable"},
    {"1310", "employee_advances"},
    {"1200", "inventory_asset"},
    {"2000", "accounts_payable"},
    {"2200", "sales_tax_payable"},
    {"2300", "payroll_liabilities"},
    {"3000", "owner_capital"},
    {"3200", "retained_earnings"},
    {"3900", "opening_balance_equity"},
    {"4000", "sales_revenue"},
    {"4100", "service_revenue"},
    {"4200", "other_income"},
    {"4300", "freight_income"},
    {"4900", "fx_gain_loss"},
    {"4950", "asset_disposal_gain_loss"},
    {"5000", "cost_of_goods_sold"},
    {"5100", "purchase_discounts"},
    {"6000", "wages"},
    {"6100", "payroll_taxes"},
    {"6150", "employee_benefits"},
    {"6750", "bad_debts"},
    {"6900", "employee_reimbursements"},
}};

// Roles that only let the program find an ordinary account again once it is renumbered; they do
// not make it built-in, and go with it when it is deleted.
constexpr std::array<std::string_view, 2> kFindingRoles{"office_supplies", "accumulated_depreciation"};

// The running balances are set from the month totals; while those are being built (a file
// whose lines changed behind the program's back among the reasons) the balances are the lines'
// own sums instead.
Status balances_from_lines(db::Connection& c, std::span<Account> accounts, std::optional<std::int64_t> one) {
  // With the totals ready, the balances read with the rows stand as they are and no line is read.
  // Otherwise every account in the span is overwritten. When `one` is given, the span must hold
  // just that account, because any other would find no sums and be set to zero.
  if (db::account_totals_ready(c)) return {};
  ledger_service::CentsByAccount cents;
  const auto keep = ledger_service::add_account_cents(cents);
  // The visitor takes the columns by position, so account, debit and credit must stay in this
  // order in every query below. The inner join leaves out lines whose journal entry does not
  // exist.
  constexpr std::string_view kSums = "SELECT jel.account_id, vq_cents(jel.debit_amount), vq_cents(jel.credit_amount) ";
  Status read;
  if (one) {
    read = db::query_each(c,
                          fmt::format("{}FROM journal_entry_lines jel JOIN journal_entries je "
                                      "ON je.id = jel.journal_entry_id WHERE jel.account_id = ?1",
                                      kSums),
                          keep, *one);
  } else {
    // Every account's sums in one scan, added up here. Left to itself the planner walks the
    // account index, fetching each line's row out of order: ten times slower on a million lines,
    // and the first screen of a company waits for it. The index by entry that carries the amounts
    // is read instead where the file has it (its entries in order, so each entry is found beside
    // the one before), with the few lines it leaves out apart; else the lines themselves.
    auto covered = db::query_int64(
        c, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'perf_journal_lines_entry_amounts'");
    // The lookup comes first because SQLite refuses a statement whose INDEXED BY names an index
    // that does not exist, so using it blindly would turn a slow read into a failed one.
    if (!covered) return fail(covered.error());
    if (covered->value_or(0) == 1) {
      // The conditions > 0 here and <= 0 in the next query split the lines by account id with no
      // overlap. Both feed the same sums, so no line is counted twice. Changing one condition
      // means changing the other.
      read = db::query_each(c,
                            fmt::format("{}FROM journal_entry_lines jel INDEXED BY perf_journal_lines_entry_amounts "
                                        "JOIN journal_entries je ON je.id = jel.journal_entry_id WHERE jel.account_id > 0",
                                        kSums),
                            keep);
      // Skipped when the first half failed, so its error is kept in `read` and reported below.
      if (read)
        read = db::query_each(c,
                              fmt::format("{}FROM journal_entry_lines jel JOIN journal_entries je "
                                          "ON je.id = jel.journal_entry_id WHERE jel.account_id <= 0",
                                          kSums),
                              keep);
    } else {
      // NOT INDEXED keeps the planner off the indexes of the lines table and makes it scan the
      // rows in stored order; finding each entry by its id is still quick.
      read = db::query_each(c,
                            fmt::format("{}FROM journal_entry_lines jel NOT INDEXED JOIN journal_entries je "
                                        "ON je.id = jel.journal_entry_id",
                                        kSums),
                            keep);
    }
  }
  if (!read) return read;
  // An account without lines gets zero and does not keep the balance read with its row, which may
  // be out of date while the totals are being built. The sums are whole cents and become an amount
  // only here.
  for (auto& a : accounts) {
    const auto it = cents.find(a.id.value_or(0));
    a.current_balance = db::amount_of(it == cents.end() ? 0 : it->second.net());
  }
  return {};
}

// `where` is pasted into the SQL as it stands, so it must be fixed text, begin with a space when
// not empty, and use the alias `a`. The lock is held over both reads, so the rows and their
// balances are taken together.
Result<std::vector<Account>> list_accounts_where(db::Database& db, std::string_view where) {
  auto c = db.lock();
  const std::string sql = fmt::format("{}{} ORDER BY a.account_number", models::kAccountSelect, where);
  auto accounts = db::query_all(c, sql, [](const db::Statement& s) { return models::map_account_row(s); });
  if (!accounts) return accounts;
  if (auto r = balances_from_lines(c, *accounts, std::nullopt); !r) return fail(r.error());
  return accounts;
}

// The first account (by number) whose `column` equals `value`; none when there is no such row.
Result<std::optional<Account>> find_account_by(db::Connection& c, std::string_view sql,
                                               std::string_view value) {
  // The caller's sql decides which column is searched and must contain one ?1, to which the value
  // is bound.
  return db::query_one(c, sql, [](const db::Statement& st) { return models::map_account_row(st); }, value);
}

// `what` completes the sentence: "type" gives "The type of a built-in account can't be changed".
std::string built_in_fixed(std::string_view what) {
  return fmt::format(
      "The {} of a built-in account can't be changed \u2014 it decides where the account appears "
      "on your statements. You can rename it, renumber it, add a description, and hide it if you "
      "don't use it.",
      what);
}

}  // namespace

// "1100" gives "accounts_receivable", and "1101" gives none. The text is compared exactly, and the
// returned view points at a constant, so it may be kept.
std::optional<std::string_view> system_role_for_number(std::string_view default_number) {
  for (const auto& r : kRoles)
    if (r.number == default_number) return r.role;
  return std::nullopt;
}

// Goes from role to default number and lets find_system_account_id turn it back into the role, so
// both entry points share one search and one fallback. "checking" becomes "1010", which is then
// looked up as the role "checking". The kFindingRoles are not in this table and end in NotFound.
Result<std::int64_t> find_role_account_id(db::Database& db, std::string_view role) {
  for (const auto& r : kRoles)
    if (r.role == role) return find_system_account_id(db, r.number);
  return fail(AppError::not_found(fmt::format("No built-in account holds the role {}", unicode::echoed(role))));
}

Result<std::vector<Account>> list_all_accounts(db::Database& db) { return list_accounts_where(db, ""); }

Result<std::vector<Account>> list_active_accounts(db::Database& db) {
  return list_accounts_where(db, " WHERE a.is_active = 1");
}

Result<Account> load_account(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto account = db::found_or(
      db::query_one(c, fmt::format("{} WHERE a.id = ?1", models::kAccountSelect),
                    [](const db::Statement& st) { return models::map_account_row(st); }, id),
      AppError::not_found(fmt::format("Account {} not found", id)));
  if (!account) return account;
  // The single account is passed as a span of one, so it shares the list's code, and the id limits
  // the read to that account's lines.
  if (auto r = balances_from_lines(c, std::span(&*account, 1), id); !r) return fail(r.error());
  return account;
}

Result<std::int64_t> insert_account(db::Database& db, const Account& a) {
  auto c = db.lock();
  if (auto r = db::execute(
          c, "INSERT INTO accounts (account_number, name, account_type_id, parent_account_id, "
          "description, is_system_account, is_active) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
          a.account_number, a.name, a.account_type_id, a.parent_account_id, a.description, a.is_system_account, a.is_active);
      !r)
    return fail(r.error());
  // Read while the lock is still held, since another insert on the same connection would replace
  // this id.
  return c.last_insert_rowid();
}

// `stored` should come from load_account, so that its balance is current even while the totals are
// being built. The balance alone does not settle it: an account debited 50 and credited 50 stands
// at zero but has two lines, and the count below refuses it.
Status ensure_account_can_be_hidden(db::Database& db, const Account& stored) {
  if (!money::within_half_cent(stored.current_balance))
    return fail(AppError::validation(fmt::format(
        "{} \u2014 {} has a balance, so it can't be hidden. Built-in accounts can only be hidden "
        "while they're unused.",
        unicode::echoed(stored.account_number), unicode::echoed(stored.name))));
  auto c = db.lock();
  auto count = db::one_row(db::query_int64(
      c, "SELECT COUNT(*) FROM journal_entry_lines WHERE account_id = ?1", stored.id.value_or(0)));
  if (!count) return fail(count.error());
  if (*count >= 1)
    return fail(AppError::validation(fmt::format(
        "{} \u2014 {} has {} transaction{} posted to it, so it can't be hidden. Built-in accounts "
        "can only be hidden while they're unused.",
        unicode::echoed(stored.account_number), unicode::echoed(stored.name), *count, *count == 1 ? "" : "s")));
  return {};
}

Status update_account_checked(db::Database& db, const Account& a) {
  if (!a.id) return fail(AppError::validation("Account ID required"));
  const std::int64_t id = *a.id;
  // The rules below compare the request with this stored row. load_account also supplies the
  // balance that the hiding check needs.
  auto stored = load_account(db, id);
  if (!stored) return fail(stored.error());

  auto c = db.lock();
  {
    // A failed lookup counts as no conflict: the UNIQUE constraint still guards the update.
    auto other = db::query_one(
        c, "SELECT name FROM accounts WHERE account_number = ?1 AND id != ?2",
        [](const db::Statement& st) { return Result<std::string>(st.get_text(0).value_or("")); },
        a.account_number, id);
    // `other` holds an optional inside a result: the first test asks whether the lookup worked,
    // the second whether a row was found. The query leaves out the account's own id, so saving it
    // with its number unchanged is no conflict.
    if (other && *other)
      return fail(AppError::validation(fmt::format(
          "Account number {} is already used by {}. Account numbers must be unique.",
          unicode::echoed(a.account_number), unicode::echoed(**other))));
  }

  // The stored flag decides, not the one in the request, so a caller cannot escape these rules by
  // sending the flag cleared.
  if (stored->is_system_account) {
    if (a.account_type_id != stored->account_type_id) return fail(AppError::validation(built_in_fixed("type")));
    if (a.parent_account_id != stored->parent_account_id)
      return fail(AppError::validation(built_in_fixed("parent account")));
    // Only the step from active to hidden is checked. A built-in account that is already hidden
    // can still be renamed or renumbered while it stays hidden.
    if (!a.is_active && stored->is_active) {
      // This takes the database lock again while `c` is still held, so db.lock() has to allow a
      // second lock by the same thread.
      if (auto r = ensure_account_can_be_hidden(db, *stored); !r) return r;
    }
    // Type and parent are left out of the statement, as they were just found equal to the stored
    // ones.
    return db::execute(
        c, "UPDATE accounts SET account_number = ?1, name = ?2, description = ?3, is_active = ?4, "
        "updated_at = datetime('now') WHERE id = ?5",
        a.account_number, a.name, a.description, a.is_active, id);
  }

  // An ordinary account may change type and parent, and may be hidden even with a balance or
  // posted lines. That is the way out delete_account_if_unused suggests when it refuses.
  return db::execute(
      c, "UPDATE accounts SET account_number = ?1, name = ?2, account_type_id = ?3, "
      "parent_account_id = ?4, description = ?5, is_active = ?6, updated_at = datetime('now') "
      "WHERE id = ?7",
      a.account_number, a.name, a.account_type_id, a.parent_account_id, a.description, a.is_active, id);
}

Result<std::int64_t> find_system_account_id(db::Database& db, std::string_view number) {
  auto c = db.lock();
  std::optional<Account> found;
  // The role is unique and account numbers are unique, so each lookup finds at most one row.
  if (auto role = system_role_for_number(number)) {
    // The role is tried before the number because the default number may have passed to another
    // account. If receivables were renumbered to 1150 and a new account took 1100, a search by
    // number would post to the wrong one.
    auto r = find_account_by(c, fmt::format("{} WHERE a.system_role = ?1", models::kAccountSelect), *role);
    if (!r) return fail(r.error());
    found = std::move(*r);
  }
  // Reached when the number has no role in the table, or when no account holds that role. Any
  // existing account number can therefore be found this way, not just the built-in ones.
  if (!found) {
    auto r = find_account_by(c, fmt::format("{} WHERE a.account_number = ?1", models::kAccountSelect), number);
    if (!r) return fail(r.error());
    found = std::move(*r);
  }
  if (!found) return fail(AppError::not_found(fmt::format("Account {} not found", unicode::echoed(number))));
  const std::int64_t id = found->id.value_or(0);
  // This lookup can write. Without it a posting would land on an account that list_active_accounts
  // leaves out.
  if (!found->is_active) {
    if (auto r = db::execute(
            c, "UPDATE accounts SET is_active = 1, updated_at = datetime('now') WHERE id = ?1",
            id);
        !r)
      return fail(r.error());
  }
  return id;
}

Result<std::vector<AccountType>> load_account_types(db::Database& db) {
  auto c = db.lock();
  return db::query_all(c, "SELECT * FROM account_types ORDER BY id",
                       [](const db::Statement& s) { return models::map_account_type_row(s); });
}

// The number is checked first, so when both are blank the message is about the number.
Status validate_account_input(const Account& a) {
  if (auto r = validation_service::require_non_empty(a.account_number, "Account number"); !r) return r;
  return validation_service::require_non_empty(a.name, "Account name");
}

// The checks run one after another under a single lock and the first refusal is returned, so a
// used account with sub-accounts is reported as used.
Status delete_account_if_unused(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  // Each statement passed in must return one row and take the account id as ?1.
  auto single_count = [&](std::string_view sql) { return db::one_row(db::query_int64(c, sql, id)); };

  struct Stored {
    bool built_in;
    double balance;
  };
  auto stored = db::found_or(
      db::query_one(
          c, "SELECT is_system_account, system_role, current_balance FROM accounts WHERE id = ?1",
          [](const db::Statement& st) -> Result<Stored> {
            auto system = st.get_int64(0);
            if (!system) return fail(system.error());
            auto role = st.get_opt_text(1);
            if (!role) return fail(role.error());
            auto bal = st.get_real(2);
            if (!bal) return fail(bal.error());
            // A role makes an account built-in even when its flag is 0, unless it is one of the
            // kFindingRoles. "cash" counts as built-in; "office_supplies" and a NULL role do not.
            const bool posting_role = *role && std::ranges::find(kFindingRoles, **role) == kFindingRoles.end();
            return Stored{*system != 0 || posting_role, *bal};
          },
          id),
      AppError::not_found(fmt::format("Account {} not found", id)));
  if (!stored) return fail(stored.error());
  const bool built_in = stored->built_in;
  const double balance = stored->balance;
  if (built_in)
    return fail(AppError::validation(
        "This is a built-in account that the software posts to automatically, so it can't be "
        "deleted."));

  auto lines = single_count("SELECT COUNT(*) FROM journal_entry_lines WHERE account_id = ?1");
  if (!lines) return fail(lines.error());
  // This balance is the stored column, not the sum of the lines, and it must be exactly zero; the
  // hiding check uses a half-cent tolerance instead. The line count catches accounts whose
  // postings cancel out.
  if (*lines > 0 || balance != 0.0)
    return fail(AppError::validation(
        "Cannot delete an account that has been used in transactions. Deactivate it instead."));

  // Hidden sub-accounts count too, since there is no test of is_active.
  auto children = single_count("SELECT COUNT(*) FROM accounts WHERE parent_account_id = ?1");
  if (!children) return fail(children.error());
  if (*children > 0)
    return fail(AppError::validation(
        "Cannot delete an account that has sub-accounts. Delete or re-parent those first."));

  // Adds up nine counts, of which only zero or more matters. A product naming the account in two
  // columns counts once because of the OR. A new column that refers to accounts needs its own term
  // here, or the account could be deleted while still in use.
  auto assigned = single_count(
      "SELECT (SELECT COUNT(*) FROM bank_accounts WHERE ledger_account_id = ?1)"
      " + (SELECT COUNT(*) FROM vendors WHERE default_expense_account_id = ?1)"
      " + (SELECT COUNT(*) FROM bill_line_items WHERE account_id = ?1)"
      " + (SELECT COUNT(*) FROM budget_items WHERE account_id = ?1)"
      " + (SELECT COUNT(*) FROM mileage_entries WHERE expense_account_id = ?1)"
      " + (SELECT COUNT(*) FROM customer_credits WHERE income_account_id = ?1)"
      " + (SELECT COUNT(*) FROM vendor_credits WHERE expense_account_id = ?1)"
      " + (SELECT COUNT(*) FROM services WHERE income_account_id = ?1)"
      " + (SELECT COUNT(*) FROM products WHERE income_account_id = ?1"
      " OR expense_account_id = ?1 OR asset_account_id = ?1)");
  if (!assigned) return fail(assigned.error());
  if (*assigned > 0)
    return fail(AppError::validation(
        "Cannot delete an account that is still assigned somewhere else \u2014 a bank account, "
        "product, service, vendor or budget is pointing at it. Deactivate it instead."));

  // The statement repeats the built-in test, so it removes nothing that the checks above would
  // protect. Both kFindingRoles are bound by position: a third one needs another placeholder here.
  return db::execute(c,
                     "DELETE FROM accounts WHERE id = ?1 AND is_system_account = 0 AND (system_role IS NULL OR "
                     "system_role IN (?2, ?3))",
                     id, kFindingRoles[0], kFindingRoles[1]);
}

std::string account_audit_json(std::string_view account_number, std::string_view name) {
  json j = json::object();
  j["account_number"] = account_number;
  j["name"] = name;
  // Writes compact text such as {"account_number":"1000","name":"Cash"}. With `replace`, bytes
  // that are not valid UTF-8 become the replacement character; the default handler would throw,
  // and a badly encoded name would stop the change.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {
// A failed load gives no text instead of an error. The update or delete itself loads the account
// again and reports a missing one.
std::optional<std::string> stored_audit_text(db::Database& db, std::int64_t id) {
  auto before = load_account(db, id);
  if (!before) return std::nullopt;
  return account_audit_json(before->account_number, before->name);
}
}  // namespace

// Blank input is refused before any audited work starts. The lambdas hold `account` by reference,
// which works because the parameter lives until create_audited returns. The audit text is made
// from the input, not from the reloaded row.
Result<Account> create_account(db::Database& db, Account account) {
  if (auto r = validate_account_input(account); !r) return fail(r.error());
  return audit_service::create_audited(
      db, "accounts", [&] { return insert_account(db, account); },
      [&](std::int64_t id) { return load_account(db, id); },
      account_audit_json(account.account_number, account.name));
}

Result<Account> update_account(db::Database& db, Account account) {
  if (auto r = validate_account_input(account); !r) return fail(r.error());
  // Checked before the id is read, since dereferencing an empty optional is undefined.
  // update_account_checked repeats the test for callers that reach it directly.
  if (!account.id) return fail(AppError::other("Account ID required"));
  const std::int64_t id = *account.id;
  // The before text is passed as a callback because it must come from the stored row, while the
  // after text is made at once from the new values. The reload ignores the id it is given and uses
  // the captured one, which is the same account.
  return audit_service::update_audited(
      db, "accounts", id, [&] { return stored_audit_text(db, id); },
      [&] { return update_account_checked(db, account); },
      [&](std::int64_t) { return load_account(db, id); },
      account_audit_json(account.account_number, account.name));
}

// The refusals of delete_account_if_unused come back through delete_audited, so this function adds
// no checks of its own.
Status delete_account(db::Database& db, std::int64_t id) {
  return audit_service::delete_audited(db, "accounts", id, [&] { return stored_audit_text(db, id); },
                                       [&] { return delete_account_if_unused(db, id); });
}

}  // namespace velquorn::account_service
