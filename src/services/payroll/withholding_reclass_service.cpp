/*
 * Reports which withholding has been moved out of paychecks' other deductions and moves the rest
 * one paycheck at a time. The notice reads the recorded moves by period and the paychecks that
 * still hold a deduction above half a cent. Splitting such a paycheck zeroes its deduction and
 * inserts a move row, so the next notice drops it from the open list and, for a processed run,
 * counts it in a period. Acknowledging only writes the notice's key; it changes no amounts and
 * does not shorten the open list.
 */
#include "services/payroll/withholding_reclass_service.h"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "common/json.h"
#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/security/audit_service.h"

namespace velquorn::withholding_reclass_service {

using money::round_cents;
namespace rows = models::rows;

namespace {
// The state a paycheck was worked in: its own, else the employee's work state, else home state.
constexpr const char* kPaycheckState =
    "COALESCE(NULLIF(TRIM(pi.work_state), ''), NULLIF(TRIM(e.work_state), ''), e.state)";

// The paycheck as read before the split: its deduction is what the two amounts must add up to, and
// the ids and state are copied into the move row.
struct PaycheckToSplit {
  double other_deductions = 0;
  std::int64_t pay_run_id = 0;
  std::int64_t employee_id = 0;
  std::optional<std::string> state;
};
}  // namespace

// One lock is held over all three reads. A failing query returns its error at once, so a partly
// filled notice is never handed out.
Result<models::WithholdingReclassNotice> build_withholding_reclass_notice(db::Database& db) {
  models::WithholdingReclassNotice n;
  auto c = db.lock();
  auto seen = db::query_int64(c, "SELECT 1 FROM app_notices WHERE key = ?1", kNoticeKey);
  if (!seen) return fail(seen.error());
  // Two levels of result: the outer one tells whether the read worked, the inner one whether a row
  // exists. No row means not yet acknowledged, which is not an error.
  n.acknowledged = seen->has_value();

  // Year and quarter come from the pay date. The quarter relies on integer division: March gives
  // (3 + 2) / 3 = 1, April (4 + 2) / 3 = 2 and December (12 + 2) / 3 = 4. Employees are counted
  // once within a state and quarter, so adding these counts over periods would count a person
  // again. The row's source is not filtered, so moves made by hand here are included.
  auto period_rows =
      db::query_all(c,
                    "SELECT wr.state, CAST(strftime('%Y', pr.pay_date) AS INTEGER) AS y, "
                    "(CAST(strftime('%m', pr.pay_date) AS INTEGER) + 2) / 3 AS q, "
                    "ROUND(SUM(wr.state_amount), 2), ROUND(SUM(wr.federal_amount), 2), COUNT(*), "
                    "COUNT(DISTINCT wr.employee_id) FROM withholding_reclassifications wr "
                    "JOIN pay_runs pr ON pr.id = wr.pay_run_id WHERE pr.status = 'processed' "
                    "GROUP BY wr.state, y, q ORDER BY y, q, wr.state",
                    [](const db::Statement& st) -> Result<models::ReclassPeriod> {
                      models::ReclassPeriod p;
                      VQ_READ(p.state, rows::opt_text(st, 0));
                      VQ_READ(p.year, rows::int32_or(st, 1, 0));
                      VQ_READ(p.quarter, rows::int32_or(st, 2, 0));
                      VQ_READ(p.state_amount, rows::amount_or(st, 3, 0));
                      VQ_READ(p.federal_amount, rows::amount_or(st, 4, 0));
                      VQ_READ(p.paychecks, rows::int64(st, 5));
                      VQ_READ(p.employees, rows::int64(st, 6));
                      return p;
                    });
  if (!period_rows) return fail(period_rows.error());
  n.periods = std::move(*period_rows);
  // The totals add the period amounts already rounded in the query, so they agree with the lines
  // listed; the final rounding only removes binary drift from the additions.
  double state = 0, federal = 0;
  for (const auto& p : n.periods) {
    state += p.state_amount;
    federal += p.federal_amount;
  }
  n.total_state = round_cents(state);
  n.total_federal = round_cents(federal);

  // A remainder of half a cent or less counts as nothing left. The macro is joined into the format
  // string as a literal, while the state expression fills the placeholder and so shares its rule
  // with the split below.
  auto open_rows = db::query_all(
      c,
      fmt::format(
          "SELECT pi.id, pi.pay_run_id, pr.pay_date, pi.employee_id, "
          "TRIM(COALESCE(e.first_name, '') || ' ' || COALESCE(e.last_name, '')), {}, "
          "ROUND(pi.other_deductions, 2), COALESCE(e.state_extra_withholding, 0), "
          "COALESCE(e.additional_withholding, 0) FROM payroll_items pi "
          "JOIN pay_runs pr ON pr.id = pi.pay_run_id JOIN employees e ON e.id = pi.employee_id "
          "WHERE pr.status = 'processed' AND COALESCE(pi.other_deductions, 0) "
          "> " VELQUORN_SQL_HALF_CENT " "
          "ORDER BY pr.pay_date, e.last_name, e.first_name",
          kPaycheckState),
      [](const db::Statement& st) -> Result<models::UnresolvedPaycheck> {
        models::UnresolvedPaycheck u;
        VQ_READ(u.payroll_item_id, rows::int64(st, 0));
        VQ_READ(u.pay_run_id, rows::int64(st, 1));
        VQ_READ(u.pay_date, rows::text(st, 2));
        VQ_READ(u.employee_id, rows::int64(st, 3));
        VQ_READ(u.employee_name, rows::text(st, 4));
        // Blank work states are skipped, but the home state is taken as stored, so this can be
        // absent or an empty text.
        VQ_READ(u.state, rows::opt_text(st, 5));
        VQ_READ(u.amount, rows::amount_or(st, 6, 0));
        // This and the next amount are the employee's settings as they stand now, not as they were
        // when the paycheck was made.
        VQ_READ(u.state_extra_now, rows::amount_or(st, 7, 0));
        VQ_READ(u.legacy_federal_now, rows::amount_or(st, 8, 0));
        return u;
      });
  if (!open_rows) return fail(open_rows.error());
  n.unresolved = std::move(*open_rows);
  return n;
}

// The notice tests only that the key exists, so acknowledging a second time merely stores a newer
// time.
Status acknowledge_app_notice(db::Database& db) {
  auto c = db.lock();
  return db::execute(c,
                     "INSERT OR REPLACE INTO app_notices (key, acknowledged_at) "
                     "VALUES (?1, datetime('now'))",
                     kNoticeKey);
}

Status reclassify_paycheck_withholding(db::Database& db, std::int64_t payroll_item_id,
                                       double federal_amount, double state_amount) {
  // The finite test is needed because every comparison with NaN is false, so a NaN would slip past
  // the below-zero tests.
  if (!std::isfinite(federal_amount) || !std::isfinite(state_amount) || federal_amount < 0 ||
      state_amount < 0)
    return fail(AppError::validation("Enter the federal and state amounts, neither below zero."));
  if (auto r = money::check_amount(federal_amount, "The federal amount"); !r) return r;
  if (auto r = money::check_amount(state_amount, "The state amount"); !r) return r;
  // A negative zero passes the check above, since it is not less than zero; adding 0.0 keeps the
  // sign out of the stored row and the audit text.
  const double federal = round_cents(federal_amount) + 0.0;  // -0 reads as 0
  const double state = round_cents(state_amount) + 0.0;

  // Filled inside its own block so that the lock is released before the audited write, whose
  // callback takes the lock itself.
  PaycheckToSplit p;
  {
    auto c = db.lock();
    auto row = db::found_or(
        db::query_one(c,
                      fmt::format("SELECT COALESCE(pi.other_deductions, 0), pi.pay_run_id, "
                                  "pi.employee_id, {} FROM payroll_items pi "
                                  "JOIN employees e ON e.id = pi.employee_id WHERE pi.id = ?1",
                                  kPaycheckState),
                      [](const db::Statement& st) -> Result<PaycheckToSplit> {
                        PaycheckToSplit v;
                        VQ_READ(v.other_deductions, rows::amount(st, 0));
                        VQ_READ(v.pay_run_id, rows::int64(st, 1));
                        VQ_READ(v.employee_id, rows::int64(st, 2));
                        VQ_READ(v.state, rows::opt_text(st, 3));
                        return v;
                      },
                      payroll_item_id),
        AppError::not_found(fmt::format("paycheck {} not found", payroll_item_id)));
    if (!row) return fail(row.error());
    p = std::move(*row);
  }
  // Also stops a repeat: after a successful split the deduction is 0, so a second call for the
  // same paycheck ends here.
  if (!money::is_positive(p.other_deductions))
    return fail(AppError::validation("That paycheck has nothing left to sort out."));
  // The tolerance absorbs binary noise, not a missing cent: 30.10 and 19.89 against 50.00 are a
  // full cent short and are refused.
  const double amount = round_cents(p.other_deductions);
  // Checked in cents of the rounded amounts, so 40.004 + 9.996 splits 50.00 exactly.
  if (!money::within_half_cent(federal + state - amount))
    return fail(AppError::validation(
        fmt::format("The federal and state amounts add up to {:.2f}, but the paycheck has {:.2f} "
                    "to split.",
                    round_cents(federal + state), amount)));

  // Both callbacks capture local values by reference. The first one's error status goes back to
  // the audit helper, and the second builds its row from values already in memory, without another
  // read.
  return audit_service::write_audited(
      db,
      [&]() -> Status {
        auto c = db.lock();
        // Adds to the taxes already withheld instead of replacing them. With 50.00 split 30.00 and
        // 20.00, the taxes rise by 50.00 while the deduction falls by 50.00.
        if (auto r = db::execute(c,
                                 "UPDATE payroll_items SET federal_tax = ROUND(federal_tax + ?1, 2), "
                                 "state_tax = ROUND(state_tax + ?2, 2), other_deductions = 0 "
                                 "WHERE id = ?3",
                                 federal, state, payroll_item_id);
            !r)
          return r;
        // The state is stored with the move, so the notice keeps grouping it there even if the
        // employee's state changes later.
        return db::execute(c,
                           "INSERT INTO withholding_reclassifications (payroll_item_id, pay_run_id, "
                           "employee_id, state, federal_amount, state_amount, source) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'review')",
                           payroll_item_id, p.pay_run_id, p.employee_id, p.state, federal, state);
      },
      [&]() {
        // The after side holds the amounts added, not the paycheck's new tax totals.
        json before = json::object();
        before["other_deductions"] = amount;
        json after = json::object();
        after["other_deductions"] = 0;
        after["federal_tax_added"] = federal;
        after["state_tax_added"] = state;
        return audit_service::AuditRow{"payroll_items", payroll_item_id, "UPDATE", before.dump(),
                                       after.dump()};
      });
}

}  // namespace velquorn::withholding_reclass_service
