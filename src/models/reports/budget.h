#pragma once
// Budgets: the plan (`budgets`), its lines with their actual amounts (`budget_items`), the alerts
// that watch it (`budget_alerts`), and the rows of the list, the report and the fired alerts.
//
// Every record read from the page is an object with snake_case keys or an array of all its
// values in field order; keys a record does not name are ignored. Every record is written with
// all its keys in field order, null for absent values and for amounts that are no finite number.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/record_fields.h"

namespace velquorn::models {

// What a budget plans and has spent, as it is stored and as the list shows it.
struct BudgetPlan {
  std::string name;
  std::int32_t fiscal_year = 0;
  Date start_date;
  Date end_date;
  std::string budget_type;
  std::string status;
  double total_budgeted = 0;
  double total_spent = 0;
};

VQ_FIELDS(BudgetPlan,
          VQ_REQ(name), VQ_REQ(fiscal_year), VQ_REQ(start_date), VQ_REQ(end_date),
          VQ_REQ(budget_type), VQ_REQ(status), VQ_REQ(total_budgeted), VQ_REQ(total_spent));

struct Budget : BudgetPlan {
  std::optional<std::int64_t> id;
  std::optional<std::string> notes;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};

VQ_RECORD(Budget, table("budgets"),
          VQ_OPT(id), VQ_GROUP(BudgetPlan), VQ_OPT(notes), VQ_OPT(created_at), VQ_OPT(updated_at),
          skip_column("row_version"), skip_column("created_by"), skip_column("updated_by"));

struct BudgetFilter {
  std::optional<std::int32_t> fiscal_year;
  std::optional<std::string> budget_type;
  std::optional<std::string> status;
  std::optional<std::string> search;  // within the name, LIKE's wildcards kept
};

VQ_RECORD(BudgetFilter, no_rows,
          VQ_OPT(fiscal_year), VQ_OPT(budget_type), VQ_OPT(status), VQ_OPT(search));

// One row of the budget list.
struct BudgetSummary : BudgetPlan {
  std::int64_t id = 0;
  double variance = 0;          // the lines' stored variances summed, every line counted
  double variance_percent = 0;  // variance / total_budgeted × 100 when that is above 0
  std::int32_t item_count = 0;
};

// variance_percent is worked out from the row (map_budget_summary_row).
VQ_REPLY(BudgetSummary, query_rows,
         VQ_OUT(id), VQ_GROUP(BudgetPlan), VQ_OUT(variance), VQ_OUT(variance_percent).no_row(),
         VQ_OUT(item_count));

struct BudgetItem {
  std::optional<std::int64_t> id;
  std::int64_t budget_id = 0;
  std::int64_t account_id = 0;
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> location_id;
  Date period_start;
  Date period_end;
  double budgeted_amount = 0;
  double actual_amount = 0;
  double variance = 0;  // recomputed by every write, never stored as sent
  std::optional<std::string> notes;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  // Filled by the list, never stored.
  std::optional<std::string> account_number;
  std::optional<std::string> account_name;
  std::optional<std::string> class_name;
  std::optional<std::string> location_name;
  bool is_income = false;
};

// The derived keys are read for their type alone: the list fills them, the writes ignore them.
VQ_RECORD(BudgetItem, table("budget_items"),
          VQ_OPT(id), VQ_REQ(budget_id), VQ_REQ(account_id), VQ_OPT(class_id), VQ_OPT(location_id),
          VQ_REQ(period_start), VQ_REQ(period_end), VQ_REQ(budgeted_amount), VQ_REQ(actual_amount),
          VQ_REQ(variance), VQ_OPT(notes), VQ_OPT(created_at), VQ_OPT(updated_at),
          VQ_OPT(account_number).joined(), VQ_OPT(account_name).joined(),
          VQ_OPT(class_name).joined(), VQ_OPT(location_name).joined(),
          VQ_DEF(is_income, false).flag64().row_or(false).joined(),
          skip_column("row_version"), skip_column("created_by"), skip_column("updated_by"));

struct BudgetVsActualLine {
  std::int64_t account_id = 0;
  std::string account_number;
  std::string account_name;
  std::string account_category;
  double budgeted_amount = 0;
  double actual_amount = 0;
  double variance = 0;
  double variance_percent = 0;
  bool is_over_budget = false;
  bool is_income = false;
};

VQ_REPLY(BudgetVsActualLine, no_rows,
         VQ_OUT(account_id), VQ_OUT(account_number), VQ_OUT(account_name), VQ_OUT(account_category),
         VQ_OUT(budgeted_amount), VQ_OUT(actual_amount), VQ_OUT(variance), VQ_OUT(variance_percent),
         VQ_OUT(is_over_budget), VQ_OUT(is_income));

struct BudgetVsActual {
  std::int64_t budget_id = 0;
  std::string budget_name;
  std::int32_t fiscal_year = 0;
  Date start_date;
  Date end_date;
  std::vector<BudgetVsActualLine> items;
  double total_budgeted = 0;
  double total_actual = 0;
  double total_variance = 0;
  double total_variance_percent = 0;
  double income_budgeted = 0;
  double income_actual = 0;
  double spending_budgeted = 0;
  double spending_actual = 0;
};

VQ_REPLY(BudgetVsActual, no_rows,
         VQ_OUT(budget_id), VQ_OUT(budget_name), VQ_OUT(fiscal_year), VQ_OUT(start_date),
         VQ_OUT(end_date), VQ_OUT(items), VQ_OUT(total_budgeted), VQ_OUT(total_actual),
         VQ_OUT(total_variance), VQ_OUT(total_variance_percent), VQ_OUT(income_budgeted),
         VQ_OUT(income_actual), VQ_OUT(spending_budgeted), VQ_OUT(spending_actual));

struct BudgetAlert {
  std::optional<std::int64_t> id;
  std::int64_t budget_id = 0;
  std::optional<std::int64_t> budget_item_id;  // none: the whole budget
  std::string alert_type;
  double threshold_percent = 0;
  bool is_enabled = true;
  std::optional<std::string> last_triggered_at;
  std::optional<std::string> created_at;
  // Filled when read, never stored.
  std::optional<std::string> budget_name;
  std::optional<std::string> account_name;
};

VQ_RECORD(BudgetAlert, table("budget_alerts"),
          VQ_OPT(id), VQ_REQ(budget_id), VQ_OPT(budget_item_id), VQ_REQ(alert_type),
          VQ_REQ(threshold_percent), VQ_REQ(is_enabled).flag64().row_or(false),
          VQ_OPT(last_triggered_at), VQ_OPT(created_at), VQ_OPT(budget_name).joined(),
          VQ_OPT(account_name).joined());

struct TriggeredAlert {
  std::int64_t alert_id = 0;
  std::int64_t budget_id = 0;
  std::string budget_name;
  std::optional<std::int64_t> budget_item_id;
  std::optional<std::string> account_name;
  std::string alert_type;
  double threshold_percent = 0;
  double budgeted_amount = 0;
  double actual_amount = 0;
  double current_percent = 0;
};

// Rows by position; current_percent is worked out from them (map_triggered_alert_row).
VQ_REPLY(TriggeredAlert, by_position,
         VQ_OUT(alert_id), VQ_OUT(budget_id), VQ_OUT(budget_name), VQ_OUT(budget_item_id),
         VQ_OUT(account_name), VQ_OUT(alert_type), VQ_OUT(threshold_percent),
         VQ_OUT(budgeted_amount), VQ_OUT(actual_amount), VQ_OUT(current_percent).no_row());

// A budget with its lines and its alerts, as the detail and edit screens load it.
struct BudgetWithItems {
  Budget budget;
  std::vector<BudgetItem> items;
  std::vector<BudgetAlert> alerts;
};
VQ_REPLY(BudgetWithItems, no_rows, VQ_OUT(budget), VQ_OUT(items), VQ_OUT(alerts));

// The variance of a line, positive when favourable: income above its budget, spending below it.
inline double budget_variance(bool is_income, double budgeted, double actual) {
  return is_income ? actual - budgeted : budgeted - actual;
}

// Row readers, by the column names of the service's queries (the triggered alerts' by position).
Result<Budget> map_budget_row(const db::Statement& st);
Result<BudgetSummary> map_budget_summary_row(const db::Statement& st);
Result<BudgetItem> map_budget_item_row(const db::Statement& st);
Result<BudgetAlert> map_budget_alert_row(const db::Statement& st);
Result<TriggeredAlert> map_triggered_alert_row(const db::Statement& st);

}  // namespace velquorn::models
