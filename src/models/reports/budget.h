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

namespace velquorn::models {

struct Budget {
  std::optional<std::int64_t> id;
  std::string name;
  std::int32_t fiscal_year = 0;
  std::string start_date;
  std::string end_date;
  std::string budget_type;
  std::string status;
  double total_budgeted = 0;
  double total_spent = 0;
  std::optional<std::string> notes;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};

struct BudgetFilter {
  std::optional<std::int32_t> fiscal_year;
  std::optional<std::string> budget_type;
  std::optional<std::string> status;
  std::optional<std::string> search;  // within the name, LIKE's wildcards kept
};

// One row of the budget list.
struct BudgetSummary {
  std::int64_t id = 0;
  std::string name;
  std::int32_t fiscal_year = 0;
  std::string start_date;
  std::string end_date;
  std::string budget_type;
  std::string status;
  double total_budgeted = 0;
  double total_spent = 0;
  double variance = 0;          // the lines' stored variances summed, every line counted
  double variance_percent = 0;  // variance / total_budgeted × 100 when that is above 0
  std::int32_t item_count = 0;
};

struct BudgetItem {
  std::optional<std::int64_t> id;
  std::int64_t budget_id = 0;
  std::int64_t account_id = 0;
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> location_id;
  std::string period_start;
  std::string period_end;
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

struct BudgetVsActual {
  std::int64_t budget_id = 0;
  std::string budget_name;
  std::int32_t fiscal_year = 0;
  std::string start_date;
  std::string end_date;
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

// A budget with its lines and its alerts, as the detail and edit screens load it.
struct BudgetWithItems {
  Budget budget;
  std::vector<BudgetItem> items;
  std::vector<BudgetAlert> alerts;
};

// The variance of a line, positive when favourable: income above its budget, spending below it.
inline double budget_variance(bool is_income, double budgeted, double actual) {
  return is_income ? actual - budgeted : budgeted - actual;
}

void to_json(json& j, const Budget& b);
void to_json(json& j, const BudgetSummary& s);
void to_json(json& j, const BudgetItem& i);
void to_json(json& j, const BudgetVsActualLine& l);
void to_json(json& j, const BudgetVsActual& r);
void to_json(json& j, const BudgetAlert& a);
void to_json(json& j, const TriggeredAlert& t);
void to_json(json& j, const BudgetWithItems& b);

Status read_input(const json& j, Budget& out);
Status read_input(const json& j, BudgetFilter& out);
Status read_input(const json& j, BudgetItem& out);
Status read_input(const json& j, BudgetAlert& out);
void from_json(const json& j, Budget& out);
void from_json(const json& j, BudgetFilter& out);
void from_json(const json& j, BudgetItem& out);
void from_json(const json& j, BudgetAlert& out);

// Row readers, by the column names of the service's queries.
Result<Budget> map_budget_row(const db::Statement& st);
Result<BudgetSummary> map_budget_summary_row(const db::Statement& st);
Result<BudgetItem> map_budget_item_row(const db::Statement& st);
Result<BudgetAlert> map_budget_alert_row(const db::Statement& st);

}  // namespace velquorn::models
