/*
 * Checks wage garnishment orders and writes them to the garnishments table. Insert and update run
 * the same validation before they take the database lock, so a refused order leaves its row
 * untouched. An update goes through the audit service, which wraps the write to keep the order's
 * history, while insert and delete go straight to the table.
 */
#include "services/payroll/garnishment_service.h"

#include "common/money.h"
#include "db/database.h"
#include "db/execute.h"
#include "services/security/audit_service.h"

namespace velquorn::garnishment_service {

Status validate_garnishment(const models::Garnishment& g) {
  // Both figures are checked whichever method the order uses, so a "fixed" order with a percent of
  // -1 is refused too. A negative max_percent is left to check_percent further down.
  if (g.amount < 0 || g.percent < 0)
    return fail(AppError::validation("Garnishment amounts cannot be negative"));
  if (auto r = money::check_amount(g.amount, "Garnishment amount"); !r) return r;
  if (auto r = money::check_percent(g.percent, "Garnishment percent"); !r) return r;
  if (auto r = money::check_percent(g.max_percent, "Max percent"); !r) return r;
  if (g.method != "fixed" && g.method != "percent")
    return fail(AppError::validation("Method must be 'fixed' or 'percent'"));
  return {};
}

Result<std::int64_t> insert_garnishment_row(db::Database& db, const models::Garnishment& g) {
  if (auto r = validate_garnishment(g); !r) return fail(r.error());
  auto c = db.lock();
  return db::insert(c,
                    "INSERT INTO garnishments\n"
                    "    (employee_id, garnishment_type, description, method, amount, "
                    "percent, max_percent, priority, is_active)\n"
                    "    VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                    g.employee_id, g.garnishment_type, g.description, g.method, g.amount, g.percent,
                    g.max_percent, g.priority, g.is_active);
}

Status update_garnishment_row(db::Database& db, const models::GarnishmentInput& input) {
  const auto g = input.order();
  if (auto r = validate_garnishment(g); !r) return r;
  if (!input.id) return fail(AppError::validation("Garnishment ID required"));
  // An order saved as it stands is no change to its history.
  return audit_service::write_keeping_history_of_changes(db, "garnishments", *input.id, {}, [&] {
    auto c = db.lock();
    return db::execute(c,
                       "UPDATE garnishments SET garnishment_type = ?1, description = ?2, method = "
                       "?3,\n    amount = ?4, percent = ?5, max_percent = ?6, priority = ?7, "
                       "is_active = ?8\n    WHERE id = ?9",
                       g.garnishment_type, g.description, g.method, g.amount, g.percent,
                       g.max_percent, g.priority, g.is_active, *input.id);
  });
}

Status delete_garnishment_row(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::execute(c, "DELETE FROM garnishments WHERE id = ?1", id);
}

}  // namespace velquorn::garnishment_service
