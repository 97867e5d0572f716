#include "models/reports/budget.h"

#include <string>
#include <string_view>
#include <vector>

#include "models/json_io.h"
#include "models/record_io.h"

namespace velquorn::models {

namespace {

// A record sent as an array of all its values in field order is read as the object with those
// keys, so both forms go through the one reader of the object.
template <class T>
Status read_object_or_values(const json& given, T& out, std::string_view what) {
  if (!given.is_array()) return record::read(given, out);
  std::vector<std::string_view> keys;
  for (const auto& f : record::shape_of<T>().fields)
    if (f.read()) keys.push_back(f.key);
  if (given.size() != keys.size())
    return input_error(fmt::format("invalid length {}, expected an array of {} {} values",
                                   given.size(), keys.size(), what));
  json object = json::object();
  for (std::size_t i = 0; i < keys.size(); ++i) object[std::string(keys[i])] = given[i];
  return record::read(object, out);
}

}  // namespace

VQ_RECORD_DEFINE_OWN_READER(Budget)
VQ_RECORD_DEFINE_OWN_READER(BudgetFilter)
VQ_REPLY_DEFINE(BudgetSummary);
VQ_RECORD_DEFINE_OWN_READER(BudgetItem)
VQ_REPLY_DEFINE(BudgetVsActualLine);
VQ_REPLY_DEFINE(BudgetVsActual);
VQ_RECORD_DEFINE_OWN_READER(BudgetAlert)
VQ_REPLY_DEFINE(TriggeredAlert);
VQ_REPLY_DEFINE(BudgetWithItems);

Status read_input(const json& j, Budget& out) { return read_object_or_values(j, out, "budget"); }
Status read_input(const json& j, BudgetFilter& out) {
  return read_object_or_values(j, out, "filter");
}
Status read_input(const json& j, BudgetItem& out) {
  return read_object_or_values(j, out, "budget item");
}
Status read_input(const json& j, BudgetAlert& out) {
  return read_object_or_values(j, out, "budget alert");
}

Result<Budget> map_budget_row(const db::Statement& st) { return map_row<Budget>(st); }

Result<BudgetSummary> map_budget_summary_row(const db::Statement& st) {
  auto s = map_row<BudgetSummary>(st);
  if (s) s->variance_percent = s->total_budgeted > 0 ? s->variance / s->total_budgeted * 100 : 0;
  return s;
}

Result<BudgetItem> map_budget_item_row(const db::Statement& st) { return map_row<BudgetItem>(st); }

Result<BudgetAlert> map_budget_alert_row(const db::Statement& st) { return map_row<BudgetAlert>(st); }

Result<TriggeredAlert> map_triggered_alert_row(const db::Statement& st) {
  auto t = map_row<TriggeredAlert>(st);
  if (t) t->current_percent = t->budgeted_amount > 0 ? t->actual_amount / t->budgeted_amount * 100 : 0;
  return t;
}

}  // namespace velquorn::models
