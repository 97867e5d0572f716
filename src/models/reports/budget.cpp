#include "models/reports/budget.h"

#include <span>
#include <string_view>

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

namespace {

// The object form of a record sent as an array of all its values in field order, so both forms
// go through the one reader of the object; an object comes back as it is.
Result<json> as_object(const json& j, std::span<const std::string_view> keys,
                       std::string_view what) {
  if (!j.is_array()) return j;
  if (j.size() != keys.size())
    return input_error(fmt::format("invalid length {}, expected an array of {} {} values",
                                   j.size(), keys.size(), what));
  json object = json::object();
  for (std::size_t i = 0; i < keys.size(); ++i) object[std::string(keys[i])] = j[i];
  return object;
}

constexpr std::string_view kBudgetKeys[] = {
    "id",           "name",           "fiscal_year", "start_date", "end_date",   "budget_type",
    "status",       "total_budgeted", "total_spent", "notes",      "created_at", "updated_at"};
constexpr std::string_view kFilterKeys[] = {"fiscal_year", "budget_type", "status", "search"};
constexpr std::string_view kItemKeys[] = {
    "id",           "budget_id",       "account_id",    "class_id",   "location_id",
    "period_start", "period_end",      "budgeted_amount", "actual_amount", "variance",
    "notes",        "created_at",      "updated_at",    "account_number", "account_name",
    "class_name",   "location_name",   "is_income"};
constexpr std::string_view kAlertKeys[] = {
    "id",        "budget_id",         "budget_item_id", "alert_type",  "threshold_percent",
    "is_enabled", "last_triggered_at", "created_at",     "budget_name", "account_name"};

}  // namespace

// Amounts that are no finite number come out as null: the JSON writer writes them so.
void to_json(json& nlohmann_json_j, const Budget& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, name, fiscal_year, start_date, end_date, budget_type, status, total_budgeted,
              total_spent, notes, created_at, updated_at)
}

void to_json(json& nlohmann_json_j, const BudgetSummary& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, name, fiscal_year, start_date, end_date, budget_type, status, total_budgeted,
              total_spent, variance, variance_percent, item_count)
}

void to_json(json& nlohmann_json_j, const BudgetItem& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, budget_id, account_id, class_id, location_id, period_start, period_end,
              budgeted_amount, actual_amount, variance, notes, created_at, updated_at,
              account_number, account_name, class_name, location_name, is_income)
}

void to_json(json& nlohmann_json_j, const BudgetVsActualLine& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(account_id, account_number, account_name, account_category, budgeted_amount,
              actual_amount, variance, variance_percent, is_over_budget, is_income)
}

void to_json(json& nlohmann_json_j, const BudgetVsActual& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(budget_id, budget_name, fiscal_year, start_date, end_date, items, total_budgeted,
              total_actual, total_variance, total_variance_percent, income_budgeted,
              income_actual, spending_budgeted, spending_actual)
}

void to_json(json& nlohmann_json_j, const BudgetAlert& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, budget_id, budget_item_id, alert_type, threshold_percent, is_enabled,
              last_triggered_at, created_at, budget_name, account_name)
}

void to_json(json& nlohmann_json_j, const TriggeredAlert& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(alert_id, budget_id, budget_name, budget_item_id, account_name, alert_type,
              threshold_percent, budgeted_amount, actual_amount, current_percent)
}

void to_json(json& nlohmann_json_j, const BudgetWithItems& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(budget, items, alerts)
}

Status read_input(const json& given, Budget& b) {
  auto j = as_object(given, kBudgetKeys, "budget");
  if (!j) return fail(j.error());
  return FieldReader(*j)
      .optional("id", b.id)
      .required("name", b.name)
      .required("fiscal_year", b.fiscal_year)
      .required("start_date", b.start_date)
      .required("end_date", b.end_date)
      .required("budget_type", b.budget_type)
      .required("status", b.status)
      .required("total_budgeted", b.total_budgeted)
      .required("total_spent", b.total_spent)
      .optional("notes", b.notes)
      .optional("created_at", b.created_at)
      .optional("updated_at", b.updated_at)
      .status();
}

Status read_input(const json& given, BudgetFilter& f) {
  auto j = as_object(given, kFilterKeys, "filter");
  if (!j) return fail(j.error());
  return FieldReader(*j)
      .optional("fiscal_year", f.fiscal_year)
      .optional("budget_type", f.budget_type)
      .optional("status", f.status)
      .optional("search", f.search)
      .status();
}

Status read_input(const json& given, BudgetItem& i) {
  auto j = as_object(given, kItemKeys, "budget item");
  if (!j) return fail(j.error());
  // The derived keys are read for their type alone: the list fills them, the writes ignore them.
  return FieldReader(*j)
      .optional("id", i.id)
      .required("budget_id", i.budget_id)
      .required("account_id", i.account_id)
      .optional("class_id", i.class_id)
      .optional("location_id", i.location_id)
      .required("period_start", i.period_start)
      .required("period_end", i.period_end)
      .required("budgeted_amount", i.budgeted_amount)
      .required("actual_amount", i.actual_amount)
      .required("variance", i.variance)
      .optional("notes", i.notes)
      .optional("created_at", i.created_at)
      .optional("updated_at", i.updated_at)
      .optional("account_number", i.account_number)
      .optional("account_name", i.account_name)
      .optional("class_name", i.class_name)
      .optional("location_name", i.location_name)
      .defaulted("is_income", i.is_income, false)
      .status();
}

Status read_input(const json& given, BudgetAlert& a) {
  auto j = as_object(given, kAlertKeys, "budget alert");
  if (!j) return fail(j.error());
  return FieldReader(*j)
      .optional("id", a.id)
      .required("budget_id", a.budget_id)
      .optional("budget_item_id", a.budget_item_id)
      .required("alert_type", a.alert_type)
      .required("threshold_percent", a.threshold_percent)
      .required("is_enabled", a.is_enabled)
      .optional("last_triggered_at", a.last_triggered_at)
      .optional("created_at", a.created_at)
      .optional("budget_name", a.budget_name)
      .optional("account_name", a.account_name)
      .status();
}

VQ_JSON_FROM_INPUT(Budget)
VQ_JSON_FROM_INPUT(BudgetFilter)
VQ_JSON_FROM_INPUT(BudgetItem)
VQ_JSON_FROM_INPUT(BudgetAlert)

Result<Budget> map_budget_row(const db::Statement& st) {
  using namespace rows;
  Budget b;
  VQ_READ(b.id, int64(st, "id"));
  VQ_READ(b.name, text(st, "name"));
  VQ_READ(b.fiscal_year, int32(st, "fiscal_year"));
  VQ_READ(b.start_date, text(st, "start_date"));
  VQ_READ(b.end_date, text(st, "end_date"));
  VQ_READ(b.budget_type, text(st, "budget_type"));
  VQ_READ(b.status, text(st, "status"));
  VQ_READ(b.total_budgeted, rows::amount(st, "total_budgeted"));
  VQ_READ(b.total_spent, rows::amount(st, "total_spent"));
  VQ_READ(b.notes, opt_text(st, "notes"));
  VQ_READ(b.created_at, opt_text(st, "created_at"));
  VQ_READ(b.updated_at, opt_text(st, "updated_at"));
  return b;
}

Result<BudgetSummary> map_budget_summary_row(const db::Statement& st) {
  using namespace rows;
  BudgetSummary s;
  VQ_READ(s.id, int64(st, "id"));
  VQ_READ(s.name, text(st, "name"));
  VQ_READ(s.fiscal_year, int32(st, "fiscal_year"));
  VQ_READ(s.start_date, text(st, "start_date"));
  VQ_READ(s.end_date, text(st, "end_date"));
  VQ_READ(s.budget_type, text(st, "budget_type"));
  VQ_READ(s.status, text(st, "status"));
  VQ_READ(s.total_budgeted, rows::amount(st, "total_budgeted"));
  VQ_READ(s.total_spent, rows::amount(st, "total_spent"));
  VQ_READ(s.variance, rows::amount(st, "variance"));
  VQ_READ(s.item_count, int32(st, "item_count"));
  s.variance_percent = s.total_budgeted > 0 ? s.variance / s.total_budgeted * 100 : 0;
  return s;
}

Result<BudgetItem> map_budget_item_row(const db::Statement& st) {
  using namespace rows;
  BudgetItem i;
  VQ_READ(i.id, int64(st, "id"));
  VQ_READ(i.budget_id, int64(st, "budget_id"));
  VQ_READ(i.account_id, int64(st, "account_id"));
  VQ_READ(i.class_id, opt_int64(st, "class_id"));
  VQ_READ(i.location_id, opt_int64(st, "location_id"));
  VQ_READ(i.period_start, text(st, "period_start"));
  VQ_READ(i.period_end, text(st, "period_end"));
  VQ_READ(i.budgeted_amount, rows::amount(st, "budgeted_amount"));
  VQ_READ(i.actual_amount, rows::amount(st, "actual_amount"));
  VQ_READ(i.variance, rows::amount(st, "variance"));
  VQ_READ(i.notes, opt_text(st, "notes"));
  VQ_READ(i.created_at, opt_text(st, "created_at"));
  VQ_READ(i.updated_at, opt_text(st, "updated_at"));
  VQ_READ(i.account_number, opt_text(st, "account_number"));
  VQ_READ(i.account_name, opt_text(st, "account_name"));
  VQ_READ(i.class_name, opt_text(st, "class_name"));
  VQ_READ(i.location_name, opt_text(st, "location_name"));
  VQ_READ(i.is_income, flag64_exact_or(st, "is_income", false));
  return i;
}

Result<BudgetAlert> map_budget_alert_row(const db::Statement& st) {
  using namespace rows;
  BudgetAlert a;
  VQ_READ(a.id, int64(st, "id"));
  VQ_READ(a.budget_id, int64(st, "budget_id"));
  VQ_READ(a.budget_item_id, opt_int64(st, "budget_item_id"));
  VQ_READ(a.alert_type, text(st, "alert_type"));
  VQ_READ(a.threshold_percent, rows::amount(st, "threshold_percent"));
  VQ_READ(a.is_enabled, flag64_exact_or(st, "is_enabled", false));
  VQ_READ(a.last_triggered_at, opt_text(st, "last_triggered_at"));
  VQ_READ(a.created_at, opt_text(st, "created_at"));
  VQ_READ(a.budget_name, opt_text(st, "budget_name"));
  VQ_READ(a.account_name, opt_text(st, "account_name"));
  return a;
}

}  // namespace velquorn::models
