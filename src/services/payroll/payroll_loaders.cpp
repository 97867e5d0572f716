#include "services/payroll/payroll_loaders.h"

#include <fmt/format.h>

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
  auto items = models::rows::map_rows(*st, models::map_payroll_item_row);
  if (!items) return fail(items.error());
  out.items = std::move(*items);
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
  auto lines = models::rows::map_rows(*st, models::map_employee_pay_line_row);
  if (!lines) return fail(lines.error());
  e.pay_lines = std::move(*lines);
  return e;
}

}  // namespace velquorn::payroll_loaders
