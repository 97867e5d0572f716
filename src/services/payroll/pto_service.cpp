/*
 * Moves an employee's leave balance and records each move in pto_ledger. insert_pto_entry reads
 * the current balance, adds the hours, updates the employee row and adds the ledger row inside one
 * transaction, so the balance and the newest balance_after agree. Reading a balance uses the
 * employee row and does not add up the ledger.
 */
#include "services/payroll/pto_service.h"

#include <cmath>
#include <string>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/row_read.h"

namespace velquorn::pto_service {

namespace {
// A column name cannot be bound as a parameter, so it is joined into the SQL text. Choosing
// between two literals keeps the caller's leave_type itself out of that text.
std::string_view balance_column(std::string_view leave_type) {
  return leave_type == "sick" ? "sick_balance" : "pto_balance";
}
}  // namespace

Result<double> read_leave_balance(db::Database& db, std::int64_t employee_id,
                                  std::string_view leave_type) {
  auto c = db.lock();
  const std::string sql = "SELECT COALESCE(" + std::string(balance_column(leave_type)) +
                          ", 0) FROM employees WHERE id = ?1";
  // COALESCE turns a NULL balance into 0, so an employee who never had leave reads as zero, while
  // a missing employee gives no row and becomes NotFound.
  return db::found_or(
      db::query_one(c, sql, [](const db::Statement& st) { return models::rows::amount(st, 0); },
                    employee_id),
      AppError::not_found("Employee " + std::to_string(employee_id) + " not found"));
}

Result<double> insert_pto_entry(db::Database& db, std::int64_t employee_id,
                                std::optional<std::int64_t> pay_run_id, std::string_view entry_date,
                                std::string_view leave_type, std::string_view kind, double hours,
                                std::optional<std::string_view> note) {
  if (auto r = money::check_hours(hours, "Leave hours"); !r) return fail(r.error());
  const double x = money::round_cents(hours);
  // Hours that round to zero, such as 0.004, still go through the balance read, so an unknown
  // employee is reported here too.
  if (money::is_zero(x)) return read_leave_balance(db, employee_id, leave_type);
  double after = 0;
  auto written = db::in_transaction(db, [&](db::Connection& c) -> Status {
    auto before = read_leave_balance(db, employee_id, leave_type);
    if (!before) return fail(before.error());
    // Negative hours take leave: a balance of 10.25 with -2.50 gives 7.75, and the ledger row
    // holds -2.50 and 7.75. Rounding the sum keeps binary fractions from piling up over many
    // entries.
    after = money::round_cents(*before + x);
    if (auto r = money::check_hours(after, "The new leave balance"); !r) return r;
    if (auto r = db::execute(c,
                             "UPDATE employees SET " + std::string(balance_column(leave_type)) +
                                 " = ?1 WHERE id = ?2",
                             after, employee_id);
        !r)
      return r;
    std::optional<std::string> note_text;
    if (note) note_text = std::string(*note);
    return db::execute(
        c,
        "INSERT INTO pto_ledger (employee_id, pay_run_id, entry_date, leave_type, kind, hours, "
        "balance_after, note) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        employee_id, pay_run_id, entry_date, leave_type, kind, x, after, note_text);
  });
  if (!written) return fail(written.error());
  return after;
}

Result<std::vector<models::PtoLedgerEntry>> load_pto_ledger(db::Database& db,
                                                            std::int64_t employee_id) {
  auto c = db.lock();
  // balance_after follows the order of writing, not of dates. An entry written today with an
  // earlier date sorts lower in the list, yet its balance already includes the later-dated rows
  // written before it.
  return db::query_all(
      c,
      "SELECT id, entry_date, leave_type, kind, hours, balance_after, pay_run_id, note FROM "
      "pto_ledger WHERE employee_id = ?1 AND NOT (kind = 'reversal' AND hours = 0) ORDER BY "
      "entry_date DESC, id DESC",
      models::map_row<models::PtoLedgerEntry>, employee_id);
}

}  // namespace velquorn::pto_service
