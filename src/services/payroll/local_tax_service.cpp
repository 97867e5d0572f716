/*
 * Stores local tax definitions, their brackets and the employees' assignments, and reads back the
 * local tax lines of paychecks. Rates and amounts pass the money checks before a write touches the
 * database. Changing a definition and replacing its brackets both go through the audit service
 * under the definition's table and id, so the two share one history. Brackets and assignments
 * point at a definition, which is looked up before they are stored.
 */
#include "services/payroll/local_tax_service.h"

#include <string>

#include <fmt/format.h>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "models/json_io.h"
#include "models/row_read.h"
#include "services/security/audit_service.h"

namespace velquorn::local_tax_service {

namespace {

// The count is a subquery and not a join, so a tax without brackets still gives one row, with
// bracket_count 0. Callers append their own WHERE to this text, and it relies on the alias d.
constexpr std::string_view kDefinitionSelect =
    "SELECT d.*, (SELECT COUNT(*) FROM local_tax_brackets WHERE local_tax_id = d.id) as "
    "bracket_count FROM local_tax_definitions d";

// Hands `run` the definition's stored values, in the order of ?1 to ?9 of its insert and update.
template <class Run>
auto with_definition_values(const LocalTaxDefinition& d, Run run) {
  // This order is a contract with two SQL texts: moving or adding a value here means renumbering
  // the placeholders of both the insert and the update. The tax type is stored as its text form.
  return run(d.name, d.description, d.jurisdiction, models::as_str(d.tax_type), d.default_rate,
             d.wage_base_limit, d.is_employer_paid, d.is_active, d.display_order);
}

}  // namespace

Result<std::vector<LocalTaxDefinition>> query_local_tax_definitions(db::Database& db,
                                                                    const LocalTaxFilter& f) {
  // WHERE 1=1 is true for each row and lets every filter be appended as " AND ...", whether none,
  // one or both are set.
  db::ParamQuery q{std::string(kDefinitionSelect) + " WHERE 1=1", {}};
  // An unset filter adds no condition and lists active and inactive taxes alike; a filter set to
  // false asks for is_active = 0. The test is on whether the optional holds a value, not on the
  // value itself.
  if (f.is_active) q.add(" AND d.is_active = ?", std::int64_t{*f.is_active ? 1 : 0});
  if (f.is_employer_paid)
    q.add(" AND d.is_employer_paid = ?", std::int64_t{*f.is_employer_paid ? 1 : 0});
  q.sql += " ORDER BY d.display_order, d.name";
  q.paging(f.page, f.per_page);
  auto c = db.lock();
  return db::query_all(c, q, models::map_row<models::LocalTaxDefinition>);
}

Result<LocalTaxDefinition> load_local_tax_definition(db::Database& db, std::int64_t id) {
  // Built on the first call and reused afterwards, since the text does not depend on the id, which
  // is bound as ?1.
  static const std::string kById = std::string(kDefinitionSelect) + " WHERE d.id = ?1";
  auto c = db.lock();
  return db::found_or(db::query_one(c, kById, models::map_row<models::LocalTaxDefinition>, id),
                      AppError::not_found(fmt::format("Local tax definition {} not found", id)));
}

namespace {
Status validate_local_tax_definition(const LocalTaxDefinition& d) {
  if (auto r = money::check_rate(d.default_rate, "The rate"); !r) return r;
  // A tax without a wage base limit is valid, so the amount is checked just when one is given.
  if (d.wage_base_limit)
    if (auto r = money::check_amount(*d.wage_base_limit, "The wage base limit"); !r) return r;
  return {};
}
}  // namespace

Result<std::int64_t> insert_local_tax_definition(db::Database& db, const LocalTaxDefinition& d) {
  if (auto r = validate_local_tax_definition(d); !r) return fail(r.error());
  auto c = db.lock();
  // The pack expands to the nine stored values in placeholder order, so the id is not among them
  // even if d carries one.
  return with_definition_values(d, [&](const auto&... values) {
    return db::insert(c,
                      "INSERT INTO local_tax_definitions (name, description, jurisdiction, "
                      "tax_type, default_rate, wage_base_limit, is_employer_paid, is_active, "
                      "display_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                      values...);
  });
}

Status modify_local_tax_definition(db::Database& db, const LocalTaxDefinition& d) {
  // The id is needed before anything else because the audit call and the UPDATE both dereference
  // it.
  if (!d.id) return fail(AppError::validation("Local tax ID required"));
  if (auto r = validate_local_tax_definition(d); !r) return r;
  return audit_service::write_keeping_history_of_changes(db, "local_tax_definitions", *d.id, {}, [&] {
    auto c = db.lock();
    return with_definition_values(d, [&](const auto&... values) {
      return db::execute(
          c,
          "UPDATE local_tax_definitions SET name = ?1, description = ?2, jurisdiction = ?3, "
          "tax_type = ?4, default_rate = ?5, wage_base_limit = ?6, is_employer_paid = ?7, "
          "is_active = ?8, display_order = ?9, updated_at = datetime('now') WHERE id = ?10",
          values..., *d.id);
    });
  });
}

Status remove_local_tax_definition(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::execute(c, "DELETE FROM local_tax_definitions WHERE id = ?1", id);
}

Result<std::vector<LocalTaxBracket>> load_local_tax_brackets(db::Database& db,
                                                             std::int64_t local_tax_id) {
  auto c = db.lock();
  return db::query_all(
      c,
      "SELECT * FROM local_tax_brackets WHERE local_tax_id = ?1 ORDER BY display_order, "
      "min_income",
      models::map_row<models::LocalTaxBracket>, local_tax_id);
}

Status replace_local_tax_brackets(db::Database& db, std::int64_t local_tax_id,
                                  std::span<const LocalTaxBracket> brackets) {
  // Counts from 1 so that a message names the bracket by its place in the list: a bad rate in the
  // second entry is reported as "Bracket 2 rate".
  int n = 0;
  for (const auto& b : brackets) {
    ++n;
    if (auto r = money::check_rate(b.rate, fmt::format("Bracket {} rate", n)); !r) return r;
    // A bracket with no upper edge is checked as 0 here just to get through the check. The insert
    // below passes the optional itself, so the stored bracket stays open-ended and does not end at
    // 0.
    if (auto r = money::check_all({{b.min_income, fmt::format("Bracket {} lowest income", n)},
                                   {b.max_income.value_or(0), fmt::format("Bracket {} highest income", n)},
                                   {b.flat_amount, fmt::format("Bracket {} flat amount", n)}});
        !r)
      return r;
  }
  // The delete and the inserts stand or fall together: a list refused part-way (a tax that
  // does not exist) keeps the brackets the tax had. The tax's history is its row with its
  // brackets, so the same list saved again is no change to it.
  static constexpr audit_service::LineRows kBrackets[] = {{"local_tax_brackets", "local_tax_id"}};
  return audit_service::write_keeping_history_of_changes(db, "local_tax_definitions", local_tax_id, kBrackets, [&] {
    return db::in_transaction(db, [&](db::Connection& c) -> Status {
      // New brackets need an existing tax to belong to. An empty list has nothing to attach, so it
      // skips the look-up and simply clears what is there. The look-up takes the database lock
      // again within the transaction, so that lock must allow nesting on one thread.
      if (!brackets.empty()) {
        if (auto tax = load_local_tax_definition(db, local_tax_id); !tax) return fail(tax.error());
      }
      {
        // The old rows have to go before the inserts, because the DELETE matches on the tax id
        // alone and would remove the new rows as well.
        if (auto r =
                db::execute(c, "DELETE FROM local_tax_brackets WHERE local_tax_id = ?1", local_tax_id);
            !r)
          return r;
      }
      std::int32_t position = 0;
      for (const auto& b : brackets) {
        // A failed insert returns its error out of the transaction callback, which is what undoes
        // the delete above. The position comes from the place in the span, so the caller's order
        // is kept even when the lower edges are not ascending.
        if (auto r = db::execute(
                c,
                "INSERT INTO local_tax_brackets (local_tax_id, min_income, max_income, rate, "
                "flat_amount, display_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                local_tax_id, b.min_income, b.max_income, b.rate, b.flat_amount, position++);
            !r)
          return r;
      }
      return {};
    });
  });
}

// Joins the definition for its name, jurisdiction and default rate, so a reader has the default
// next to the employee's own override. Assignments switched off by deactivate_employee_local_tax
// are left out here though their rows remain.
Result<std::vector<EmployeeLocalTax>> query_employee_local_taxes(db::Database& db,
                                                                 std::int64_t employee_id) {
  auto c = db.lock();
  return db::query_all(
      c,
      "SELECT et.*, d.name, d.jurisdiction, d.default_rate FROM employee_local_taxes et "
      "JOIN local_tax_definitions d ON d.id = et.local_tax_id "
      "WHERE et.employee_id = ?1 AND et.is_active = 1 ORDER BY d.display_order, d.name",
      models::map_row<models::EmployeeLocalTax>, employee_id);
}

Result<std::int64_t> upsert_employee_local_tax(db::Database& db, const EmployeeLocalTax& a) {
  // An assignment without an override is valid and skips the check.
  if (a.rate_override)
    if (auto r = money::check_rate(*a.rate_override, "The rate override"); !r)
      return fail(r.error());
  auto c = db.lock();
  // Counting gives 0 for an unknown employee, which can be told apart from a query that failed:
  // the first becomes NotFound, the second passes its own error on.
  auto employee = db::query_int64(c, "SELECT COUNT(*) FROM employees WHERE id = ?1", a.employee_id);
  if (!employee) return fail(employee.error());
  if (employee->value_or(0) == 0)
    return fail(AppError::not_found(fmt::format("Employee {} not found", a.employee_id)));
  // This locks the database a second time while c is held, so the lock must be one the same thread
  // can take again. Holding c from the checks to the insert keeps them under one lock.
  if (auto tax = load_local_tax_definition(db, a.local_tax_id); !tax) return fail(tax.error());
  // The conflict clause needs a unique key on (employee_id, local_tax_id). A pair that was
  // deactivated earlier is rewritten in place, so assigning the tax again with is_active set
  // revives the old row and adds no second one.
  return db::insert(
      c,
      "INSERT INTO employee_local_taxes (employee_id, local_tax_id, rate_override, is_active, "
      "effective_date, end_date) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
      "ON CONFLICT(employee_id, local_tax_id) DO UPDATE SET rate_override = ?3, is_active = ?4, "
      "effective_date = ?5, end_date = ?6",
      a.employee_id, a.local_tax_id, a.rate_override, a.is_active, a.effective_date, a.end_date);
}

// Switches the flag off and keeps the row with its rate and dates, which a later upsert of the
// same pair can overwrite.
Status deactivate_employee_local_tax(db::Database& db, std::int64_t employee_id,
                                     std::int64_t local_tax_id) {
  auto c = db.lock();
  return db::execute(
      c,
      "UPDATE employee_local_taxes SET is_active = 0 WHERE employee_id = ?1 AND local_tax_id = ?2",
      employee_id, local_tax_id);
}

Result<std::vector<models::PayrollLocalTax>> query_payroll_item_local_taxes(
    db::Database& db, std::int64_t payroll_item_id) {
  auto c = db.lock();
  return db::query_all(
      c,
      "SELECT pt.*, d.name FROM payroll_local_taxes pt JOIN local_tax_definitions d ON d.id = "
      "pt.local_tax_id WHERE pt.payroll_item_id = ?1",
      models::map_row<models::PayrollLocalTax>, payroll_item_id);
}

Result<std::vector<models::LocalTaxSummaryLine>> query_local_tax_summary(db::Database& db,
                                                                        std::string_view start,
                                                                        std::string_view end) {
  auto c = db.lock();
  // The left joins keep a tax that has no paycheck lines as one row of NULLs; the plt.id IS NULL
  // arm lets that row past the WHERE, and COALESCE turns its sums into 0. Without that arm the
  // status and date tests would drop it, since a comparison with NULL is not true. Lines of runs
  // that are not processed, or are dated outside the range, do not enter the sums.
  return db::query_all(c,
                       "SELECT d.id AS local_tax_id, d.name AS tax_name, d.jurisdiction, "
                       "COALESCE(SUM(plt.taxable_wages), 0) AS total_taxable_wages, "
                       "COALESCE(SUM(plt.tax_amount), 0) AS total_tax_amount, d.is_employer_paid "
                       "FROM local_tax_definitions d "
                       "LEFT JOIN payroll_local_taxes plt ON plt.local_tax_id = d.id "
                       "LEFT JOIN payroll_items pi ON pi.id = plt.payroll_item_id "
                       "LEFT JOIN pay_runs pr ON pr.id = pi.pay_run_id "
                       "WHERE plt.id IS NULL OR (pr.status = 'processed' AND pr.pay_date >= ?1 AND "
                       "pr.pay_date <= ?2) "
                       "GROUP BY d.id ORDER BY d.display_order, d.name",
                       models::map_row<models::LocalTaxSummaryLine>, start, end);
}

}  // namespace velquorn::local_tax_service
