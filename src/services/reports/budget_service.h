#pragma once
// Budgets, their lines with the actual amounts read from the posted lines, the budget against
// actual report, and the alerts that fire once spending reaches a share of what was budgeted.
//
// The budget's two totals always agree with its lines: every write of a line, and every refresh
// of the actual amounts, recomputes them in the same transaction, and a refresh whose read of an
// actual amount fails stores nothing at all. Each audited change writes its audit row in the
// change's own transaction (audit_service::write_audited).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/reports/budget.h"

namespace velquorn::db {
class Database;
class Connection;
}  // namespace velquorn::db

namespace velquorn::budget_service {

using models::Budget;
using models::BudgetAlert;
using models::BudgetFilter;
using models::BudgetItem;
using models::BudgetSummary;
using models::BudgetVsActual;
using models::BudgetWithItems;
using models::TriggeredAlert;

inline constexpr std::string_view kBudgetIdRequired = "Budget ID required";
inline constexpr std::string_view kItemIdRequired = "Budget item ID required";
inline constexpr std::string_view kAlertIdRequired = "Alert ID required";

// --- budgets ------------------------------------------------------------------------------

// The list, latest fiscal year and start date first, with each budget's line count, what was
// spent and the sum of its lines' variances, the actuals read from the posted lines now.
Result<std::vector<BudgetSummary>> query_budgets(db::Database& db, const BudgetFilter& filter);
// Any failure to read the row is NotFound "Budget {id} not found".
Result<Budget> load_budget(db::Database& db, std::int64_t id);
// The budget as the screens show it: what was spent read from the posted lines now.
Result<Budget> load_budget_now(db::Database& db, std::int64_t id);
Result<std::vector<std::int32_t>> query_budget_fiscal_years(db::Database& db);

// The text the user sees for the first failed check (name, a total budgeted below 0), or nothing;
// the dates are checked as the budget is read.
std::optional<std::string> validate_budget(const Budget& budget);

// The row writes, without checks or audit rows. The totals are stored as sent.
Result<std::int64_t> insert_budget(db::Database& db, const Budget& budget);
// Without id: Validation "Budget ID required"; an id that names no row changes nothing.
Status update_budget_row(db::Database& db, const Budget& budget);
// NotFound "Budget {id} not found" for no such row; the lines and alerts go with the budget.
Status delete_budget_row(db::Database& db, std::int64_t id);

// Recomputes the two totals from the lines: the non-income lines when there is one, else the
// income lines (a line without an account type counts as non-income). One statement; an id
// without a budget changes nothing.
Status refresh_budget_totals(db::Database& db, std::int64_t budget_id);

// {"fiscal_year":2025,"name":"Operations"}
std::string budget_audit_json(const Budget& budget);

// The page's changes: checked, written and audited in one transaction.
Result<std::int64_t> create_budget(db::Database& db, const Budget& budget);
Status update_budget(db::Database& db, const Budget& budget);
Status delete_budget(db::Database& db, std::int64_t id);

// --- lines --------------------------------------------------------------------------------

// A budget's lines by account number, with the account's number and name, the class's and the
// location's names and whether the account is an income account, each actual (and variance)
// read from the posted lines now. A line whose account is gone is left out; an id without a
// budget gives an empty list.
Result<std::vector<BudgetItem>> query_budget_items(db::Database& db, std::int64_t budget_id);

// The text the user sees for the first failed check (a budgeted amount below 0), or nothing; the
// period's dates are checked as the item is read.
std::optional<std::string> validate_budget_item(const BudgetItem& item);

// Whether the account's type is of the category "revenue"; no such account or type is false.
Result<bool> is_income_account(db::Database& db, std::int64_t account_id);

// Where an actual amount is read: one account over a period, narrowed to a class and a
// location when they are named.
struct ActualScope {
  std::int64_t account_id = 0;
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> location_id;
  std::string start;
  std::string end;
};
// The net of each scope's posted lines dated from its start through its end (compared as text),
// on the account's normal side (debits less credits unless the type's normal balance is
// "credit"-like; an account without a type reads as debit), summed in whole cents. A start after
// the end gives 0. A failed read is the answer: it never reads as 0.
Result<std::vector<double>> read_actuals(db::Connection& c, std::span<const ActualScope> scopes);
Result<double> compute_budget_item_actual(db::Database& db, const ActualScope& scope);

// The row writes of a line, each with the budget's totals in one transaction, without checks
// or audit rows. The variance is computed from the amounts, never taken as sent; an update never
// moves a line to another budget and recomputes the totals of the budget the item names.
Result<std::int64_t> insert_budget_item(db::Database& db, const BudgetItem& item);
Status update_budget_item_row(db::Database& db, const BudgetItem& item);
// NotFound "Budget item {id} not found" for no such row.
Status delete_budget_item_row(db::Database& db, std::int64_t id);

// Reads every line's actual amount over its own period, class and location, stores it with its
// variance and recomputes the totals: all of it in one transaction, so a failure stores nothing.
Status refresh_budget_item_actuals(db::Database& db, std::int64_t budget_id);

// The report, each line's actual read from the posted lines as it is asked for (the stored
// figures are the alerts'; the report stores nothing). NotFound for no such budget.
Result<BudgetVsActual> query_budget_vs_actual(db::Database& db, std::int64_t budget_id);

// The page's changes of a line, checked, written with the totals and audited in one transaction.
Result<std::int64_t> create_budget_item(db::Database& db, const BudgetItem& item);
Status update_budget_item(db::Database& db, const BudgetItem& item);
Status delete_budget_item(db::Database& db, std::int64_t id);

// --- alerts -------------------------------------------------------------------------------

// A budget's alerts, oldest first, with the budget's name and the watched line's account name.
Result<std::vector<BudgetAlert>> query_budget_alerts(db::Database& db, std::int64_t budget_id);
// "Validation error: Threshold percent must be between 0 and 100", or nothing.
std::optional<std::string> validate_threshold_percent(double threshold);
Result<std::int64_t> insert_budget_alert(db::Database& db, const BudgetAlert& alert);
// Without id: Validation "Alert ID required"; an id that names no row changes nothing.
Status update_budget_alert_row(db::Database& db, const BudgetAlert& alert);
Status delete_budget_alert_row(db::Database& db, std::int64_t id);

// The enabled alerts of active budgets whose spent share reached their threshold: whole-budget
// alerts first, then line alerts (never on an income line). Nothing is written.
Result<std::vector<TriggeredAlert>> query_triggered_budget_alerts(db::Database& db);

Result<std::int64_t> create_budget_alert(db::Database& db, const BudgetAlert& alert);
Status update_budget_alert(db::Database& db, const BudgetAlert& alert);
Status delete_budget_alert(db::Database& db, std::int64_t id);

// The budget, its lines and its alerts, read under one hold of the lock.
Result<BudgetWithItems> load_budget_with_items(db::Database& db, std::int64_t budget_id);

}  // namespace velquorn::budget_service
