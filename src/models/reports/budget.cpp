/*
 * Defines the budget records and replies and reads their rows from statements. Each reader goes
 * through map_row and hands its error back unchanged; two of them then fill a percentage that no
 * column holds.
 */
#include "models/reports/budget.h"

#include <string>
#include <string_view>
#include <vector>

#include "models/json_io.h"
#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE_LIST_FORM(Budget, "budget")
VQ_RECORD_DEFINE_LIST_FORM(BudgetFilter, "filter")
VQ_REPLY_DEFINE(BudgetSummary);
VQ_RECORD_DEFINE_LIST_FORM(BudgetItem, "budget item")
VQ_REPLY_DEFINE(BudgetVsActualLine);
VQ_REPLY_DEFINE(BudgetVsActual);
VQ_RECORD_DEFINE_LIST_FORM(BudgetAlert, "budget alert")
VQ_REPLY_DEFINE(TriggeredAlert);
VQ_REPLY_DEFINE(BudgetWithItems);

Result<Budget> map_budget_row(const db::Statement& st) { return map_row<Budget>(st); }

Result<BudgetSummary> map_budget_summary_row(const db::Statement& st) {
  auto s = map_row<BudgetSummary>(st);
  // The test is for above 0, so a zero or negative plan gives 0 and never divides by zero; a
  // variance of 50 on 200 budgeted gives 25.
  if (s) s->variance_percent = s->total_budgeted > 0 ? s->variance / s->total_budgeted * 100 : 0;
  return s;
}

Result<BudgetItem> map_budget_item_row(const db::Statement& st) { return map_row<BudgetItem>(st); }

Result<BudgetAlert> map_budget_alert_row(const db::Statement& st) { return map_row<BudgetAlert>(st); }

Result<TriggeredAlert> map_triggered_alert_row(const db::Statement& st) {
  auto t = map_row<TriggeredAlert>(st);
  // This is the share used, not the variance: 150 spent of 200 gives 75. Without a budget it stays
  // 0, whatever was spent.
  if (t) t->current_percent = t->budgeted_amount > 0 ? t->actual_amount / t->budgeted_amount * 100 : 0;
  return t;
}

}  // namespace velquorn::models
