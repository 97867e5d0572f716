// A paycheck of a draft run recalculated and stored with its local taxes, its wage allocations
// and the run's totals.
#include <fmt/format.h>

#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/payroll/paycheck_service.h"
#include "services/payroll/payroll_loaders.h"

namespace velquorn::paycheck_service {

// The figures are checked before the lock is taken, so a refused paycheck leaves its row as it
// was. The row is found by run and employee, not by the paycheck's id, and an UPDATE that matches
// no row is no error in SQLite; recalculate_payroll_item looks the row up first for that reason.
Status update_payroll_item_row(db::Database& db, std::int64_t pay_run_id, const PayrollItem& p) {
  if (auto r = check_paycheck_figures(p); !r) return r;
  auto c = db.lock();
  // Values bind by parameter number, not by the order of the SET list: the run and employee of the
  // WHERE clause are ?33 and ?34, in the middle of the arguments, and tips carries on at ?35. A
  // new column takes ?45 and goes last in the arguments; one put in earlier would shift every
  // later value into the wrong column.
  return db::execute(c, "UPDATE payroll_items SET regular_hours = ?1, overtime_hours = ?2, regular_pay = ?3, "
      "overtime_pay = ?4, gross_pay = ?5, federal_tax = ?6, state_tax = ?7, social_security = ?8, "
      "medicare = ?9, other_deductions = ?10, total_deductions = ?11, net_pay = ?12, "
      "employer_social_security = ?13, employer_medicare = ?14, employer_futa = ?15, "
      "employer_suta = ?16, retirement_employee = ?17, retirement_employer = ?18, "
      "health_insurance = ?19, dental_insurance = ?20, vision_insurance = ?21, "
      "hsa_contribution = ?22, double_time_hours = ?23, double_time_pay = ?24, "
      "vacation_hours = ?25, vacation_pay = ?26, sick_hours = ?27, sick_pay = ?28, "
      "work_state = ?29, bonus_pay = ?30, commission_pay = ?31, employer_fringe_cost = ?32, "
      "tips = ?35, cash_tips = ?36, ss_taxable_wages = ?37, medicare_taxable_wages = ?38, "
      "reimbursements = ?39, advance_amount = ?40, advance_repayment = ?41, "
      "garnishment_amount = ?42, shareholder_health = ?43, supplemental_flat = ?44 "
      "WHERE pay_run_id = ?33 AND employee_id = ?34", p.regular_hours, p.overtime_hours, p.regular_pay, p.overtime_pay, p.gross_pay, p.federal_tax, p.state_tax, p.social_security, p.medicare, p.other_deductions, p.total_deductions, p.net_pay, p.employer_social_security, p.employer_medicare, p.employer_futa, p.employer_suta, p.retirement_employee, p.retirement_employer, p.health_insurance, p.dental_insurance, p.vision_insurance, p.hsa_contribution, p.double_time_hours, p.double_time_pay, p.vacation_hours, p.vacation_pay, p.sick_hours, p.sick_pay, p.work_state, p.bonus_pay, p.commission_pay, p.employer_fringe_cost, pay_run_id, p.employee_id, p.tips, p.cash_tips, p.ss_taxable_wages, p.medicare_taxable_wages, p.reimbursements, p.advance_amount, p.advance_repayment, p.garnishment_amount, p.shareholder_health, static_cast<std::int64_t>(p.supplemental_flat ? 1 : 0));
}

// Sums what is stored, so the paychecks and their local-tax rows must be written first. A run
// without paychecks gets 0 rather than NULL. Employer-paid local taxes are summed in a subquery of
// their own, since joining them to the paychecks would count a paycheck's employer taxes once per
// local-tax row. With 100 of employer taxes and two local rows of 5 and 3, the total is 108, not
// 208.
Status recalculate_pay_run_totals(db::Database& db, std::int64_t pay_run_id) {
  auto c = db.lock();
  return db::execute(c, "UPDATE pay_runs SET total_gross_pay = (SELECT COALESCE(SUM(gross_pay), 0) FROM "
      "payroll_items WHERE pay_run_id = ?1), total_deductions = (SELECT "
      "COALESCE(SUM(total_deductions), 0) FROM payroll_items WHERE pay_run_id = ?1), "
      "total_net_pay = (SELECT COALESCE(SUM(net_pay), 0) FROM payroll_items WHERE pay_run_id = "
      "?1), total_employer_taxes = (SELECT COALESCE(SUM(employer_social_security + "
      "employer_medicare + employer_futa + employer_suta), 0) FROM payroll_items WHERE "
      "pay_run_id = ?1) + (SELECT COALESCE(SUM(plt.tax_amount), 0) FROM payroll_local_taxes plt "
      "JOIN payroll_items pi ON pi.id = plt.payroll_item_id WHERE pi.pay_run_id = ?1 AND "
      "plt.is_employer_paid = 1), updated_at = datetime('now') WHERE id = ?1", pay_run_id);
}

// The input is taken by value because its year-to-date wages and off-cycle flag are replaced here
// from the database, whatever the caller put in them. Reading and calculating come first, and the
// transaction opens only once there is a paycheck to store.
Result<PayrollItem> recalculate_payroll_item(db::Database& db, std::int64_t pay_run_id,
                                             std::int64_t employee_id, PayrollInput input) {
  // The run's row alone: its paychecks are not needed here, and a run of hundreds of paychecks
  // would otherwise be read on every edit of one of them.
  auto run = [&] {
    // The connection lives only as long as this lambda, so it is not held through the loading and
    // calculating below.
    auto c = db.lock();
    return payroll_loaders::read_run(c, pay_run_id);
  }();
  if (!run) return fail(run.error());
  if (run->status != models::PayRunStatus::Draft)
    return fail(AppError::business_rule("Can only update payroll items in draft pay runs"));
  auto employee = payroll_loaders::load_employee(db, employee_id);
  if (!employee) return fail(employee.error());
  const std::string year = year_text_of(run->pay_date);
  const std::int32_t tax_year = tax_year_of(year);
  // Only processed runs and prior payroll are summed. This run is a draft, so the paycheck's own
  // stored amounts are not counted into the wages it starts from.
  auto ytd = query_ytd_wages(db, employee_id, year);
  if (!ytd) return fail(ytd.error());
  input.ytd_gross_wages = ytd->gross;
  input.ytd_fica_wages = ytd->medicare;
  input.off_cycle = run->run_type == "off_cycle";
  auto item = calculate_paycheck(db, *employee, input, tax_year, run->pay_date);
  if (!item) return fail(item.error());
  item->pay_run_id = pay_run_id;

  // One transaction, so that a failure half-way never leaves the paycheck, its local taxes and
  // the run's totals disagreeing.
  auto written = db::in_transaction(db, [&](db::Connection& c) -> Status {
    // The paycheck must already exist: this recalculates a row and never adds one. Its id is
    // needed before the local taxes, whose rows refer to it.
    auto id = db::found_or(
        db::query_int64(c,
                        "SELECT id FROM payroll_items WHERE pay_run_id = ?1 AND employee_id = ?2",
                        pay_run_id, employee_id),
        AppError::not_found(fmt::format("Payroll item not found for employee {} in pay run {}",
                                        employee_id, pay_run_id)));
    if (!id) return fail(id.error());
    item->id = *id;
    // The old rows go before calculate_local_taxes inserts new ones; otherwise each recalculation
    // would add another set, and the run's employer taxes would count them all.
    if (auto r = db::execute(c, "DELETE FROM payroll_local_taxes WHERE payroll_item_id = ?1", *id);
        !r)
      return r;
    auto local =
        calculate_local_taxes(db, *id, employee_id, item->gross_pay, input.ytd_gross_wages);
    if (!local) return fail(local.error());
    // Only the employee's share joins the deductions: 300 with 20 of local tax becomes 320. The
    // employer's share reaches the run's totals from its stored rows.
    if (local->employee > 0) item->total_deductions += local->employee;
    // This sets the final net pay, so it has to follow the local taxes and precede the row's
    // update.
    apply_garnishments(db, *employee, *item, local->employee, input.advance_amount,
                       input.advance_repayment);
    if (auto r = update_payroll_item_row(db, pay_run_id, *item); !r) return r;
    if (auto r =
            db::execute(c, "DELETE FROM payroll_wage_allocations WHERE payroll_item_id = ?1", *id);
        !r)
      return r;
    // The reply carries what was stored, as a reload of the run would give it.
    item->wage_allocations.clear();
    for (const auto& a : input.wage_allocations) {
      // Written as a negation so that a NaN is skipped along with zero and negative values. A
      // skipped allocation is missing from both the table and the reply.
      if (!(a.hours > 0 && a.base_rate > 0)) continue;
      // The full hourly rate counts every fringe, whether paid as cash or not: 30 base with
      // fringes of 5, 3, 1 and 1 gives 40, and 8 hours store an amount of 320.
      const double rate =
          a.base_rate + a.health_welfare_rate + a.pension_rate + a.training_rate +
          a.other_fringe_rate;
      if (auto r = db::execute(
              c,
              "INSERT INTO payroll_wage_allocations (payroll_item_id, project_id, description, "
              "hours, rate, amount, work_state, base_rate, health_welfare_rate, "
              "health_welfare_as_cash, pension_rate, pension_as_cash, training_rate, "
              "training_as_cash, other_fringe_rate, other_fringe_as_cash, taxable_amount, "
              "employer_fringe_amount) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
              "?13, ?14, ?15, ?16, ?17, ?18)",
              *id, a.project_id, a.description, a.hours, rate, a.hours * rate, a.work_state,
              a.base_rate, a.health_welfare_rate, a.health_welfare_as_cash, a.pension_rate,
              a.pension_as_cash, a.training_rate, a.training_as_cash, a.other_fringe_rate,
              a.other_fringe_as_cash, a.hours * a.cash_rate(), a.hours * a.plan_rate());
          !r)
        return r;
      item->wage_allocations.push_back(a);
    }
    // Comes last because it reads the rows just written, and inside the transaction so that its
    // failure fails the whole recalculation.
    return recalculate_pay_run_totals(db, pay_run_id);
  });
  if (!written) return fail(written.error());
  return std::move(*item);
}

}  // namespace velquorn::paycheck_service
