#include "services/payroll/payroll_loaders.h"

#include <unordered_map>

#include <fmt/format.h>

#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"
#include "models/row_read.h"

namespace velquorn::payroll_loaders {

Result<models::PayRun> load_pay_run_with_items(db::Database& db, std::int64_t pay_run_id) {
  auto c = db.lock();
  auto run = db::query_one(c, "SELECT * FROM pay_runs WHERE id = ?1", models::map_pay_run_row,
                           pay_run_id);
  if (!run || !*run)
    return fail(AppError::not_found(fmt::format("Pay run {} not found", pay_run_id)));
  models::PayRun out = std::move(**run);
  auto st = c.prepare(
      "SELECT pi.*, e.first_name || ' ' || e.last_name as employee_name\n"
      "             FROM payroll_items pi\n"
      "             LEFT JOIN employees e ON e.id = pi.employee_id\n"
      "             WHERE pi.pay_run_id = ?1");
  if (!st) return fail(st.error());
  st->bind_all(pay_run_id);
  auto items = db::read_all(*st, models::map_payroll_item_row);
  if (!items) return fail(items.error());
  out.items = std::move(*items);

  // The allocations of every paycheck in one statement, in the order each paycheck's were
  // entered, so that the page can send them back with its next edit of the paycheck.
  auto wa = c.prepare(
      "SELECT wa.* FROM payroll_wage_allocations wa\n"
      "             JOIN payroll_items pi ON pi.id = wa.payroll_item_id\n"
      "             WHERE pi.pay_run_id = ?1\n"
      "             ORDER BY wa.payroll_item_id, wa.id");
  if (!wa) return fail(wa.error());
  wa->bind_all(pay_run_id);
  std::unordered_map<std::int64_t, models::PayrollItem*> by_id;
  for (auto& item : out.items)
    if (item.id) by_id.emplace(*item.id, &item);
  auto walked = db::each_row(*wa, [&](db::Statement&) -> Status {
    auto item_id = models::rows::int64(*wa, "payroll_item_id");
    if (!item_id) return fail(item_id.error());
    auto allocation = models::map_wage_allocation_row(*wa);
    if (!allocation) return fail(allocation.error());
    if (auto found = by_id.find(*item_id); found != by_id.end())
      found->second->wage_allocations.push_back(std::move(*allocation));
    return {};
  });
  if (!walked) return fail(walked.error());
  return out;
}

Result<models::Employee> load_employee(db::Database& db, std::int64_t employee_id) {
  auto c = db.lock();
  auto found = db::query_one(c, models::kEmployeeById, models::map_employee_row, employee_id);
  if (!found || !*found)
    return fail(AppError::not_found(fmt::format("Employee {} not found", employee_id)));
  models::Employee e = std::move(**found);
  auto st = c.prepare(models::kEmployeePayLinesSelect);
  if (!st) return fail(st.error());
  st->bind_all(employee_id);
  auto lines = db::read_all(*st, models::map_employee_pay_line_row);
  if (!lines) return fail(lines.error());
  e.pay_lines = std::move(*lines);
  return e;
}

}  // namespace velquorn::payroll_loaders
