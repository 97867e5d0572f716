#include "services/payroll/payroll_loaders.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "db/all_rows.h"
#include "db/database.h"
#include "db/month_balances.h"
#include "db/one_row.h"
#include "db/row_window.h"
#include "models/row_read.h"

namespace velquorn::payroll_loaders {

Result<models::PayRun> read_run(db::Connection& c, std::int64_t pay_run_id) {
  // A run whose row cannot be read is as good as none to the screens that open it.
  auto run = db::query_one(c, "SELECT * FROM pay_runs WHERE id = ?1",
                           models::map_row<models::PayRun>, pay_run_id);
  if (!run || !*run)
    return fail(AppError::not_found(fmt::format("Pay run {} not found", pay_run_id)));
  return std::move(**run);
}

namespace {

constexpr std::string_view kItems =
    "SELECT pi.*, e.first_name || ' ' || e.last_name as employee_name\n"
    "             FROM payroll_items pi\n"
    "             LEFT JOIN employees e ON e.id = pi.employee_id\n"
    "             WHERE pi.pay_run_id = ?1\n"
    "             ORDER BY pi.id";
const std::string kItemsStretch = std::string(kItems) + " LIMIT ?2 OFFSET ?3";

// The run's paychecks in the order of their ids (the order they were added), or the stretch of
// that order from `offset`, each with its wage allocations.
Result<std::vector<models::PayrollItem>> read_items(db::Connection& c, std::int64_t pay_run_id,
                                                    std::optional<models::PayRunWindowRequest> stretch) {
  auto items = stretch ? db::query_all(c, kItemsStretch, models::map_row<models::PayrollItem>,
                                       pay_run_id, stretch->limit, stretch->offset)
                       : db::query_all(c, kItems, models::map_row<models::PayrollItem>, pay_run_id);
  if (!items) return fail(items.error());
  if (items->empty()) return items;

  // The allocations of the paychecks read, in one statement, in the order each paycheck's were
  // entered, so that the page can send them back with its next edit of the paycheck.
  std::unordered_map<std::int64_t, models::PayrollItem*> by_id;
  for (auto& item : *items)
    if (item.id) by_id.emplace(*item.id, &item);
  auto walked = db::query_each(
      c,
      "SELECT wa.* FROM payroll_wage_allocations wa\n"
      "             JOIN payroll_items pi ON pi.id = wa.payroll_item_id\n"
      "             WHERE pi.pay_run_id = ?1 AND pi.id BETWEEN ?2 AND ?3\n"
      "             ORDER BY wa.payroll_item_id, wa.id",
      [&](const db::Statement& row) -> Status {
        auto item_id = models::rows::int64(row, "payroll_item_id");
        if (!item_id) return fail(item_id.error());
        auto allocation = models::map_row<models::WageAllocationInput>(row);
        if (!allocation) return fail(allocation.error());
        if (auto found = by_id.find(*item_id); found != by_id.end())
          found->second->wage_allocations.push_back(std::move(*allocation));
        return {};
      },
      pay_run_id, items->front().id.value_or(0), items->back().id.value_or(0));
  if (!walked) return fail(walked.error());
  return items;
}

Result<models::PayRunTotals> read_totals(db::Connection& c, std::int64_t pay_run_id) {
  auto totals = db::query_one(
      c,
      "SELECT COUNT(*), COALESCE(SUM(vq_cents(gross_pay)), 0), COALESCE(SUM(vq_cents(total_deductions)), 0), "
      "COALESCE(SUM(vq_cents(net_pay)), 0), "
      "COALESCE(SUM(vq_cents(employer_social_security) + vq_cents(employer_medicare) + "
      "vq_cents(employer_futa) + vq_cents(employer_suta)), 0) "
      "FROM payroll_items WHERE pay_run_id = ?1",
      [](const db::Statement& st) -> Result<models::PayRunTotals> {
        std::int64_t figures[5] = {};
        for (int k = 0; k < 5; ++k) {
          auto v = st.get_int64(k);
          if (!v) return fail(v.error());
          figures[k] = *v;
        }
        return models::PayRunTotals{figures[0], db::amount_of(figures[1]), db::amount_of(figures[2]),
                                    db::amount_of(figures[3]), db::amount_of(figures[4])};
      },
      pay_run_id);
  if (!totals) return fail(totals.error());
  if (!*totals) return models::PayRunTotals{};
  return **totals;
}

// The pay lines of many employees (an id list for json_each), each employee's in the order
// load_employee reads them.
constexpr std::string_view kEmployeesPayLines =
    "SELECT employee_id, class_id, account_id FROM employee_pay_lines WHERE employee_id IN "
    "(SELECT value FROM json_each(?1)) ORDER BY employee_id, sort_order, id";

AppError employee_not_found(std::int64_t employee_id) {
  return AppError::not_found(fmt::format("Employee {} not found", employee_id));
}

// Employees read by `sql` (the employee columns) with `args` bound, in its order, then their pay
// lines in one statement. The ids of rows that do not map, and of employees whose pay lines do
// not, go to `unreadable` and their records are left out.
template <class... A>
Result<std::vector<models::Employee>> read_employees(db::Connection& c, std::string_view sql,
                                                     std::size_t expected,
                                                     std::vector<std::int64_t>& unreadable,
                                                     const A&... args) {
  std::vector<models::Employee> out;
  out.reserve(expected);
  models::EmployeeColumns columns;
  auto walked = db::query_each(
      c, sql,
      [&](const db::Statement& row) -> Status {
        auto id = models::rows::int64(row, "id");
        if (!id) return fail(id.error());
        if (auto e = models::map_employee_row_with(row, columns))
          out.push_back(std::move(*e));
        else
          unreadable.push_back(*id);
        return {};
      },
      args...);
  if (!walked) return fail(walked.error());
  if (out.empty()) return out;
  std::vector<std::int64_t> ids;
  ids.reserve(out.size());
  std::unordered_map<std::int64_t, models::Employee*> by_id;
  for (auto& e : out) {
    ids.push_back(e.id.value_or(0));
    by_id.emplace(e.id.value_or(0), &e);
  }
  const std::size_t first_bad_line = unreadable.size();
  walked = db::query_each(
      c, kEmployeesPayLines,
      [&](const db::Statement& row) -> Status {
        auto id = models::rows::int64(row, "employee_id");
        if (!id) return fail(id.error());
        auto found = by_id.find(*id);
        if (found == by_id.end()) return {};
        if (auto line = models::map_row<models::EmployeePayLine>(row))
          found->second->pay_lines.push_back(*line);
        else
          unreadable.push_back(*id);
        return {};
      },
      db::id_list(ids));
  if (!walked) return fail(walked.error());
  if (unreadable.size() > first_bad_line) {
    const auto bad = std::span(unreadable).subspan(first_bad_line);
    std::erase_if(out, [&](const models::Employee& e) {
      return std::find(bad.begin(), bad.end(), e.id.value_or(0)) != bad.end();
    });
  }
  return out;
}

}  // namespace

Result<models::PayRun> load_pay_run_with_items(db::Database& db, std::int64_t pay_run_id) {
  auto c = db.lock();
  auto run = read_run(c, pay_run_id);
  if (!run) return fail(run.error());
  auto items = read_items(c, pay_run_id, std::nullopt);
  if (!items) return fail(items.error());
  run->items = std::move(*items);
  return run;
}

Result<models::PayRunWindow> load_pay_run_window(db::Database& db, std::int64_t pay_run_id,
                                                 const models::PayRunWindowRequest& request) {
  if (auto ok = db::read_window(request.offset, request.limit, {"pay-run window", "paychecks", kMostPayRunWindowItems});
      !ok)
    return fail(ok.error());
  auto c = db.lock();  // the run, its totals and its stretch read as one state of the books
  auto run = read_run(c, pay_run_id);
  if (!run) return fail(run.error());
  auto totals = read_totals(c, pay_run_id);
  if (!totals) return fail(totals.error());
  auto items = read_items(c, pay_run_id, request);
  if (!items) return fail(items.error());
  return models::PayRunWindow{std::move(*run), *totals, request.offset, std::move(*items)};
}

Result<models::Employee> load_employee(db::Database& db, std::int64_t employee_id) {
  auto c = db.lock();
  // An employee whose row cannot be read is as good as none, as in the lists.
  auto found = db::query_one(c, models::kEmployeeById, models::map_employee_row, employee_id);
  if (!found || !*found) return fail(employee_not_found(employee_id));
  models::Employee e = std::move(**found);
  auto lines = db::query_all(c, models::kEmployeePayLinesSelect,
                             models::map_row<models::EmployeePayLine>, employee_id);
  if (!lines) return fail(lines.error());
  e.pay_lines = std::move(*lines);
  return e;
}

Result<std::vector<models::Employee>> load_active_employees(db::Database& db) {
  static const std::string sql =
      std::string(models::kEmployeeSelect) + " WHERE is_active = 1 ORDER BY last_name, first_name";
  auto c = db.lock();
  // Counted first so that the records are read into one allocation: a run moves hundreds of
  // them otherwise, each with dozens of strings.
  auto count = db::query_int64(c, "SELECT COUNT(*) FROM employees WHERE is_active = 1");
  if (!count) return fail(count.error());
  std::vector<std::int64_t> unreadable;
  const auto expected = static_cast<std::size_t>(std::max<std::int64_t>(count->value_or(0), 0));
  auto out = read_employees(c, sql, expected, unreadable);
  if (!out) return fail(out.error());
  if (!unreadable.empty()) return fail(employee_not_found(unreadable.front()));
  return out;
}

Result<std::vector<std::optional<models::Employee>>> load_employees(
    db::Database& db, std::span<const std::int64_t> ids) {
  static const std::string sql = std::string(models::kEmployeeSelect) +
                                 " WHERE id IN (SELECT value FROM json_each(?1))";
  std::vector<std::optional<models::Employee>> out(ids.size());
  if (ids.empty()) return out;
  auto c = db.lock();
  std::vector<std::int64_t> unreadable;
  auto read = read_employees(c, sql, ids.size(), unreadable, db::id_list(ids));
  if (!read) return fail(read.error());
  std::unordered_map<std::int64_t, std::size_t> place;
  for (std::size_t i = 0; i < ids.size(); ++i) place.emplace(ids[i], i);
  for (auto& e : *read)
    // An id asked twice gets the record in its first place; the later places stay empty.
    if (auto at = place.find(e.id.value_or(0)); at != place.end()) out[at->second] = std::move(e);
  return out;
}

}  // namespace velquorn::payroll_loaders
