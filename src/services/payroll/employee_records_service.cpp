/*
 * Changes an employee's leave balance, status and new-hire reporting, and lists the hires to
 * report. Changes that take several statements run inside db::in_transaction, and their callbacks
 * return the first error, so the steps succeed or fail as one. Input that can be judged without
 * the database is checked before the transaction opens. The new_hire_reports table links three of
 * the operations: a report date is stored or cleared there, a rehire clears it, and the list reads
 * it to tell what is overdue.
 */
#include "services/payroll/employee_records_service.h"

#include <fmt/format.h>

#include "common/clock.h"
#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/payroll/payroll_loaders.h"
#include "services/payroll/pto_service.h"
#include "services/payroll/termination_service.h"
#include "services/purchases/vendor_service.h"

namespace velquorn::employee_records_service {

// The balance is not overwritten: the difference is added to the leave ledger as an adjustment.
// With 12.5 hours on record and 20 asked for, the entry is +7.5; with 8 asked for, it is -4.5. An
// entry is added even when the difference is 0.
Status set_pto_balance(db::Database& db, std::int64_t employee_id, std::string_view leave_type,
                       double balance, std::string_view date,
                       std::optional<std::string_view> note) {
  if (leave_type != "vacation" && leave_type != "sick")
    return fail(AppError::validation("Leave is vacation or sick"));
  if (auto r = money::check_hours(balance, "Balance"); !r) return r;
  // Reading the balance and adding the entry share one transaction, since the difference is right
  // only for the balance it was computed from.
  return db::in_transaction(db, [&](db::Connection&) -> Status {
    auto current = pto_service::read_leave_balance(db, employee_id, leave_type);
    if (!current) return fail(current.error());
    auto after = pto_service::insert_pto_entry(db, employee_id, std::nullopt, date, leave_type,
                                               "adjustment", balance - *current,
                                               note ? *note : std::string_view("Adjusted by hand"));
    if (!after) return fail(after.error());
    return {};
  });
}

// Builds a vendor from the employee's name and contact details and deactivates the employee. The
// result is the new vendor's id.
Result<std::int64_t> convert_contractor_to_vendor(db::Database& db, std::int64_t employee_id) {
  auto e = payroll_loaders::load_employee(db, employee_id);
  if (!e) return fail(e.error());
  if (e->employment_type != models::EmploymentType::Contractor)
    return fail(AppError::validation(
        "Only someone set up as a contractor can be moved to vendors; an employee is paid "
        "through payroll."));
  models::Vendor v;
  v.company_name = e->first_name + " " + e->last_name;
  v.contact_name = v.company_name;
  v.email = e->email;
  v.phone = e->phone;
  v.address_line1 = e->address_line1;
  v.address_line2 = e->address_line2;
  v.city = e->city;
  v.state = e->state;
  v.postal_code = e->postal_code;
  v.country = e->country;
  v.is_1099_eligible = true;
  // Only the kind of tax ID is set. The number itself is not carried over, which is why the note
  // asks for it and w9_received starts as false.
  v.tax_id_type = "ssn";
  v.notes = fmt::format(
      "Moved from payroll on {}. Ask for a W-9 and enter their tax ID; payments from now on go "
      "on a 1099-NEC.",
      clock::today_text());
  v.w9_received = false;
  v.is_active = true;
  std::int64_t vendor_id = 0;
  // Both writes are in one transaction, so a failed update does not leave a new vendor beside a
  // still active employee. The callback can return only a Status, so the id leaves through
  // vendor_id.
  auto done = db::in_transaction(db, [&](db::Connection& c) -> Status {
    auto id = vendor_service::create_vendor(db, v);
    if (!id) return fail(id.error());
    vendor_id = *id;
    // The employee row is kept and only made inactive, so earlier payroll rows still have an
    // employee to point to.
    return db::execute(
        c, "UPDATE employees SET is_active = 0, updated_at = datetime('now') WHERE id = ?1",
        employee_id);
  });
  if (!done) return fail(done.error());
  return vendor_id;
}

// Deletes only an employee without payroll items or time entries. The count and the deletes share
// a transaction, so the answer still holds when the rows go. An unknown id counts 0, deletes
// nothing and is no error.
Status delete_employee_if_unused(db::Database& db, std::int64_t employee_id) {
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    auto history = db::one_row(db::query_int64(
        c,
        "SELECT (SELECT COUNT(*) FROM payroll_items WHERE employee_id = ?1) + "
        "(SELECT COUNT(*) FROM time_entries WHERE employee_id = ?1)",
        employee_id));
    if (!history) return fail(history.error());
    if (*history > 0)
      return fail(AppError::validation(
          "Cannot delete employee with existing payroll or time history. Deactivate it instead."));
    // The employee row goes last, after the rows that refer to it. A new table that refers to
    // employees needs its own line before it, or an entry in the history count above.
    for (const char* sql : {"DELETE FROM pto_ledger WHERE employee_id = ?1",
                            "DELETE FROM direct_deposit_entries WHERE employee_id = ?1",
                            "DELETE FROM employee_workers_comp WHERE employee_id = ?1",
                            "DELETE FROM new_hire_reports WHERE employee_id = ?1",
                            "DELETE FROM employees WHERE id = ?1"})
      if (auto r = db::execute(c, sql, employee_id); !r) return r;
    return {};
  });
}

// The date is parsed only to check it; the text is stored as entered.
Status apply_rehire(db::Database& db, std::int64_t employee_id, std::string_view hire_date) {
  if (auto d = termination_service::parse_entered_date(hire_date, "hire date"); !d)
    return fail(d.error());
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    if (auto r = db::execute(c,
                             "UPDATE employees SET termination_date = NULL, is_active = 1, "
                             "hire_date = ?1, updated_at = datetime('now') WHERE id = ?2",
                             hire_date, employee_id);
        !r)
      return r;
    // changes() reports on the latest statement, so it must be read before the DELETE below. Zero
    // means the id matched no employee.
    if (c.changes() == 0) return fail(AppError::not_found("That employee no longer exists."));
    // A rehire has to be reported again, so the old report date is removed and the list shows the
    // employee as unreported.
    return db::execute(c, "DELETE FROM new_hire_reports WHERE employee_id = ?1", employee_id);
  });
}

// No date means "not reported" and deletes the row, so a missing row and an unreported hire are
// the same thing.
Status upsert_new_hire_report(db::Database& db, std::int64_t employee_id,
                              const std::optional<std::string>& reported_on) {
  auto c = db.lock();
  if (!reported_on)
    return db::execute(c, "DELETE FROM new_hire_reports WHERE employee_id = ?1", employee_id);
  // One statement both adds and corrects: a second call for the same employee replaces the date.
  // It relies on employee_id being unique in the table.
  return db::execute(c,
                     "INSERT INTO new_hire_reports (employee_id, reported_on) VALUES (?1, ?2) "
                     "ON CONFLICT(employee_id) DO UPDATE SET reported_on = ?2",
                     employee_id, *reported_on);
}

Result<std::vector<models::NewHireReportRow>> load_new_hire_report_rows(db::Database& db,
                                                                        std::string_view start,
                                                                        std::string_view end,
                                                                        std::string_view today) {
  const std::string today_text(today);
  auto c = db.lock();
  // The left join keeps hires that have no report row, with a null reported_on. The due date is 20
  // days after hiring, so 15 March gives 4 April; a hire date SQLite cannot read gives an empty
  // text. Both ends of the range are included.
  return db::query_all(
      c,
      "SELECT e.id, e.first_name || ' ' || e.last_name, e.hire_date, "
      "COALESCE(date(e.hire_date, '+20 days'), ''), e.state, e.work_state, "
      "TRIM(COALESCE(e.address_line1, '') || ' ' || COALESCE(e.address_line2, '') || ', ' || "
      "COALESCE(e.city, '') || ', ' || COALESCE(e.state, '') || ' ' || "
      "COALESCE(e.postal_code, '')), e.ssn_last_four, nh.reported_on "
      "FROM employees e LEFT JOIN new_hire_reports nh ON nh.employee_id = e.id "
      "WHERE e.hire_date IS NOT NULL AND e.hire_date >= ?1 AND e.hire_date <= ?2 "
      "ORDER BY e.hire_date, e.last_name",
      [&](const db::Statement& s) -> Result<models::NewHireReportRow> {
        using namespace models::rows;
        models::NewHireReportRow r;
        VQ_READ(r.employee_id, int64(s, 0));
        // In SQL, joining text with a null gives null, so a missing first or last name makes the
        // whole name null; it is shown as empty.
        VQ_READ(r.name, text_or(s, 1, ""));
        VQ_READ(r.hire_date, text(s, 2));
        VQ_READ(r.due_date, text(s, 3));
        VQ_READ(r.state, opt_text(s, 4));
        VQ_READ(r.work_state, opt_text(s, 5));
        VQ_READ(r.address, text(s, 6));
        VQ_READ(r.ssn_last_four, opt_text(s, 7));
        VQ_READ(r.reported_on, opt_text(s, 8));
        // The dates are compared as text, which works for year-month-day order. A report due today
        // is not yet overdue. The empty test is needed because an empty text sorts before any date
        // and would count as overdue.
        r.overdue = !r.reported_on && !r.due_date.empty() && r.due_date < today_text;
        return r;
      },
      start, end);
}

}  // namespace velquorn::employee_records_service
