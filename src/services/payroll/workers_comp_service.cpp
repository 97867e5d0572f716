/*
 * Stores the policy's class codes with one class per employee, and turns processed paychecks into
 * premium by class. Each function takes the database lock once and holds it through its
 * statements, so a check and the write that depends on it stay together. The report joins
 * paychecks to the class assignments as they stand when it runs, so moving an employee also moves
 * that employee's earlier pay to the new class.
 */
#include "services/payroll/workers_comp_service.h"

#include <fmt/format.h>

#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "models/row_read.h"

namespace velquorn::workers_comp_service {

namespace {
// Blank text becomes an empty optional, so a field left as spaces is stored the same way as one
// never filled in.
std::optional<std::string> trimmed_or_null(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto t = unicode::trim_white_space(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// Builds a new string by appending the upper-case form of each code point, so the result need not
// have the same byte length as the input.
std::string full_upper_text(std::string_view text) {
  std::string out;
  unicode::Utf8Reader reader(text);
  while (auto c = reader.next()) out += unicode::full_upper(*c);
  return out;
}
}  // namespace

Result<std::vector<models::WorkersCompClass>> load_workers_comp_classes(db::Database& db) {
  auto c = db.lock();
  return db::query_all(
      c,
      "SELECT id, code, description, state, rate_per_100, is_active FROM workers_comp_classes "
      "ORDER BY code",
      [](const db::Statement& s) -> Result<models::WorkersCompClass> {
        using namespace models::rows;
        models::WorkersCompClass k;
        // The column numbers follow the order of the SELECT list, so the two have to change
        // together.
        VQ_READ(k.id, int64(s, 0));
        VQ_READ(k.code, text(s, 1));
        VQ_READ(k.description, opt_text(s, 2));
        VQ_READ(k.state, opt_text(s, 3));
        VQ_READ(k.rate_per_100, amount(s, 4));
        VQ_READ(k.is_active, flag64_exact(s, 5));
        return k;
      });
}

// The class is taken by value because its fields are cleaned in place before they are stored.
// Whether `k.id` is set decides between update and insert.
Result<std::int64_t> upsert_workers_comp_class(db::Database& db, models::WorkersCompClass k) {
  // Trimmed before the empty check, so a code made only of spaces is refused too.
  k.code = std::string(unicode::trim_white_space(k.code));
  if (k.code.empty())
    return fail(AppError::validation("Enter the class code from your policy, e.g. 8810."));
  // A rate of zero is accepted.
  if (k.rate_per_100 < 0) return fail(AppError::validation("The rate can't be negative."));
  // Dollars per $100 of payroll: a percentage of it.
  if (auto r = money::check_percent(k.rate_per_100, "The rate per $100 of payroll"); !r)
    return fail(r.error());
  k.description = trimmed_or_null(k.description);
  k.state = trimmed_or_null(k.state);
  // Upper-casing makes "ny" and "NY" the same stored state.
  if (k.state) k.state = full_upper_text(*k.state);
  auto c = db.lock();
  if (k.id) {
    if (auto r = db::execute(c,
                             "UPDATE workers_comp_classes SET code = ?1, description = ?2, state "
                             "= ?3, rate_per_100 = ?4, is_active = ?5 WHERE id = ?6",
                             k.code, k.description, k.state, k.rate_per_100, k.is_active, *k.id);
        !r)
      return fail(r.error());
    return *k.id;
  }
  return db::insert(c,
                    "INSERT INTO workers_comp_classes (code, description, state, "
                    "rate_per_100, is_active) VALUES (?1, ?2, ?3, ?4, ?5)",
                    k.code, k.description, k.state, k.rate_per_100, k.is_active);
}

// The count and the delete run under one lock, so an assignment made through this service can't
// slip in between them.
Status delete_workers_comp_class_if_unused(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto n = db::one_row(
      db::query_int64(c, "SELECT COUNT(*) FROM employee_workers_comp WHERE class_id = ?1", id));
  if (!n) return fail(n.error());
  // The verb and the plural go together: 1 gives "1 employee is still in this class", 3 gives "3
  // employees are still in this class".
  if (*n > 0)
    return fail(AppError::validation(fmt::format(
        "{} employee{} still in this class. Move them to another class first, or mark it "
        "inactive.",
        *n, *n == 1 ? " is" : "s are")));
  return db::execute(c, "DELETE FROM workers_comp_classes WHERE id = ?1", id);
}

// A successful result holding an empty optional means the employee has no class row. The
// employee's own existence isn't checked, so an unknown id looks the same.
Result<std::optional<std::int64_t>> load_employee_workers_comp_class(db::Database& db,
                                                                     std::int64_t employee_id) {
  auto c = db.lock();
  return db::query_int64(c, "SELECT class_id FROM employee_workers_comp WHERE employee_id = ?1",
                         employee_id);
}

Status assign_workers_comp_class(db::Database& db, std::int64_t employee_id,
                                 std::optional<std::int64_t> class_id) {
  auto c = db.lock();
  // Taking an employee out of a class deletes the row and returns before the existence checks
  // below, which matter only when a row is to be written.
  if (!class_id)
    return db::execute(c, "DELETE FROM employee_workers_comp WHERE employee_id = ?1", employee_id);
  // The employee and the class are on file: said by name rather than by the row's foreign keys.
  auto employee = db::query_int64(c, "SELECT COUNT(*) FROM employees WHERE id = ?1", employee_id);
  if (!employee) return fail(employee.error());
  if (employee->value_or(0) == 0)
    return fail(AppError::not_found(fmt::format("Employee {} not found", employee_id)));
  auto known = db::query_int64(c, "SELECT COUNT(*) FROM workers_comp_classes WHERE id = ?1",
                               *class_id);
  if (!known) return fail(known.error());
  if (known->value_or(0) == 0)
    return fail(AppError::not_found(fmt::format("Workers' comp class {} not found", *class_id)));
  // The conflict clause relies on `employee_id` being unique in this table and replaces the class
  // in place. One row per employee also keeps the report's join from counting a paycheck twice.
  return db::execute(c,
                     "INSERT INTO employee_workers_comp (employee_id, class_id) VALUES (?1, ?2) "
                     "ON CONFLICT(employee_id) DO UPDATE SET class_id = ?2",
                     employee_id, *class_id);
}

Result<models::WorkersCompReport> build_workers_comp_report(db::Database& db, std::string start,
                                                            std::string end,
                                                            bool include_overtime_premium) {
  models::WorkersCompReport report;
  report.start_date = std::move(start);
  report.end_date = std::move(end);
  report.include_overtime_premium = include_overtime_premium;
  auto c = db.lock();
  // The premium part of overtime is pay * (1 - 1/multiplier): 300.00 paid at 1.5 holds 100.00 of
  // premium, and 400.00 at 2.0 holds 200.00. A multiplier that is missing or not above 1 counts as
  // 1.5 or 2.0. The left joins keep employees without a class, who form one group with a null code
  // and a rate of 0; `c.code IS NULL` sorts that group last. Dates compare as text, so they must
  // be in year-month-day order.
  auto lines = db::query_all(
      c,
      "SELECT c.id, c.code, c.description, COALESCE(c.rate_per_100, 0), "
      "COUNT(DISTINCT pi.employee_id), COALESCE(SUM(pi.gross_pay), 0), "
      "COALESCE(SUM(COALESCE(pi.overtime_pay, 0) * (1.0 - 1.0 / CASE WHEN "
      "COALESCE(e.overtime_multiplier, 0) > 1 THEN e.overtime_multiplier ELSE 1.5 END) + "
      "COALESCE(pi.double_time_pay, 0) * (1.0 - 1.0 / CASE WHEN "
      "COALESCE(e.double_time_multiplier, 0) > 1 THEN e.double_time_multiplier ELSE 2.0 END)), "
      "0), COALESCE(SUM(pi.tips + pi.cash_tips), 0) "
      "FROM payroll_items pi JOIN pay_runs pr ON pr.id = pi.pay_run_id "
      "JOIN employees e ON e.id = pi.employee_id "
      "LEFT JOIN employee_workers_comp ew ON ew.employee_id = pi.employee_id "
      "LEFT JOIN workers_comp_classes c ON c.id = ew.class_id "
      "WHERE pr.status = 'processed' AND pr.pay_date >= ?1 AND pr.pay_date <= ?2 "
      "GROUP BY c.id ORDER BY c.code IS NULL, c.code",
      [&](const db::Statement& s) -> Result<models::WorkersCompReportLine> {
        using namespace models::rows;
        models::WorkersCompReportLine l;
        double gross = 0, premium_pay = 0, tips = 0;
        VQ_READ(l.class_id, opt_int64(s, 0));
        VQ_READ(l.code, opt_text(s, 1));
        VQ_READ(l.description, opt_text(s, 2));
        VQ_READ(l.rate_per_100, amount(s, 3));
        VQ_READ(l.employee_count, int64(s, 4));
        VQ_READ(gross, amount(s, 5));
        VQ_READ(premium_pay, amount(s, 6));
        VQ_READ(tips, amount(s, 7));
        // When the overtime premium is included, the line reports 0 for it, and the subtraction
        // below then takes nothing off.
        l.overtime_premium = include_overtime_premium ? 0.0 : money::round_cents(premium_pay);
        // Gross 2000.00 less 100.00 of overtime premium and 150.00 of tips leaves 1750.00
        // reportable; at 4.20 per $100 the premium below is 73.50.
        l.reportable_payroll = money::round_cents(gross - l.overtime_premium - tips);
        l.gross_wages = money::round_cents(gross);
        l.tips = money::round_cents(tips);
        l.premium = money::round_cents(l.reportable_payroll / 100.0 * l.rate_per_100);
        return l;
      },
      report.start_date, report.end_date);
  if (!lines) return fail(lines.error());
  report.lines = std::move(*lines);
  // The totals add the rounded lines, so they agree with the figures shown per class. Payroll
  // without a class adds to the reportable total but nothing to the premium. Rounding again below
  // only clears floating-point residue.
  double reportable = 0, premium = 0;
  for (const auto& l : report.lines) {
    reportable += l.reportable_payroll;
    premium += l.premium;
  }
  report.total_reportable = money::round_cents(reportable);
  report.total_premium = money::round_cents(premium);
  return report;
}

}  // namespace velquorn::workers_comp_service
