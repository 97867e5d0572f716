#pragma once
// A pay run and its paychecks, as the shared loader reads them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/kind_words.h"
#include "models/record_fields.h"

namespace velquorn::models {

enum class PayRunStatus { Draft, Approved, Processed, Void };
inline constexpr std::array<std::string_view, 4> kPayRunStatusWords = {"draft", "approved",
                                                                       "processed", "void"};
// Exact and case-sensitive; any other text is a draft.
VQ_ENUM(PayRunStatus, kPayRunStatusWords, PayRunStatus::Draft);
inline constexpr auto parse_pay_run_status = record::stored_kind<PayRunStatus>;

// One allocation of a paycheck's hours to a prevailing-wage project: what the page sends and,
// read back from `payroll_wage_allocations`, what a stored paycheck carries.
struct WageAllocationInput {
  std::optional<std::int64_t> project_id;
  std::optional<std::string> description;
  std::optional<std::string> work_state;
  double hours = 0;
  double base_rate = 0;
  double health_welfare_rate = 0;
  bool health_welfare_as_cash = false;
  double pension_rate = 0;
  bool pension_as_cash = false;
  double training_rate = 0;
  bool training_as_cash = false;
  double other_fringe_rate = 0;
  bool other_fringe_as_cash = false;

  // Base rate plus the fringes paid as wages; the fringes paid to a plan.
  double cash_rate() const;
  double plan_rate() const;
};
// Hours and base_rate are required, the rest default. Read from a `payroll_wage_allocations` row
// by column name: a NULL rate is 0 and a flag is cash only when it holds 1, as the
// prevailing-wage report reads them.
VQ_RECORD(WageAllocationInput, query_rows,
          VQ_OPT(project_id), VQ_OPT(description), VQ_OPT(work_state), VQ_REQ(hours),
          VQ_REQ(base_rate).row_or(0.0), VQ_DEF(health_welfare_rate, 0.0).row_or(0.0),
          VQ_DEF(health_welfare_as_cash, false).flag64().row_or(false),
          VQ_DEF(pension_rate, 0.0).row_or(0.0),
          VQ_DEF(pension_as_cash, false).flag64().row_or(false),
          VQ_DEF(training_rate, 0.0).row_or(0.0),
          VQ_DEF(training_as_cash, false).flag64().row_or(false),
          VQ_DEF(other_fringe_rate, 0.0).row_or(0.0),
          VQ_DEF(other_fringe_as_cash, false).flag64().row_or(false));

struct PayrollItem {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> pay_run_id;
  std::int64_t employee_id = 0;
  double regular_hours = 0, overtime_hours = 0, regular_pay = 0, overtime_pay = 0, gross_pay = 0;
  double federal_tax = 0, state_tax = 0, social_security = 0, medicare = 0, other_deductions = 0;
  double total_deductions = 0, net_pay = 0, employer_social_security = 0, employer_medicare = 0;
  double employer_futa = 0, employer_suta = 0;
  std::optional<std::string> employee_name;
  double retirement_employee = 0, retirement_employer = 0, health_insurance = 0;
  double dental_insurance = 0, vision_insurance = 0, hsa_contribution = 0;
  double double_time_hours = 0, double_time_pay = 0, vacation_hours = 0, vacation_pay = 0;
  double sick_hours = 0, sick_pay = 0;
  std::optional<std::string> work_state;
  double bonus_pay = 0, commission_pay = 0, tips = 0, cash_tips = 0, reimbursements = 0;
  double advance_amount = 0, advance_repayment = 0, garnishment_amount = 0;
  double employer_fringe_cost = 0, ss_taxable_wages = 0, medicare_taxable_wages = 0;
  double shareholder_health = 0;
  bool supplemental_flat = false;
  std::optional<std::int64_t> class_id;
  std::optional<std::string> check_number;
  std::optional<std::int64_t> check_bank_account_id;
  std::optional<std::int64_t> direct_deposit_file_id;
  std::optional<std::string> created_at;
  // The stored allocations in the order they were entered; filled by the run loader and by the
  // paycheck update, empty elsewhere.
  std::vector<WageAllocationInput> wage_allocations;
};
// Read by column name (a select of pi.* and employee_name): NULL in one of the amounts a paycheck
// cannot be without makes the row unreadable, the later ones read NULL as 0; the allocations are
// left empty.
VQ_REPLY(PayrollItem, query_rows,
         VQ_OUT(id), VQ_OUT(pay_run_id), VQ_OUT(employee_id), VQ_OUT(regular_hours),
         VQ_OUT(overtime_hours), VQ_OUT(regular_pay), VQ_OUT(overtime_pay), VQ_OUT(gross_pay),
         VQ_OUT(federal_tax), VQ_OUT(state_tax), VQ_OUT(social_security), VQ_OUT(medicare),
         VQ_OUT(other_deductions), VQ_OUT(total_deductions), VQ_OUT(net_pay),
         VQ_OUT(employer_social_security), VQ_OUT(employer_medicare), VQ_OUT(employer_futa),
         VQ_OUT(employer_suta), VQ_OUT(employee_name), VQ_OUT(retirement_employee).row_or(0.0),
         VQ_OUT(retirement_employer).row_or(0.0), VQ_OUT(health_insurance).row_or(0.0),
         VQ_OUT(dental_insurance).row_or(0.0), VQ_OUT(vision_insurance).row_or(0.0),
         VQ_OUT(hsa_contribution).row_or(0.0), VQ_OUT(double_time_hours).row_or(0.0),
         VQ_OUT(double_time_pay).row_or(0.0), VQ_OUT(vacation_hours).row_or(0.0),
         VQ_OUT(vacation_pay).row_or(0.0), VQ_OUT(sick_hours).row_or(0.0),
         VQ_OUT(sick_pay).row_or(0.0), VQ_OUT(work_state), VQ_OUT(bonus_pay).row_or(0.0),
         VQ_OUT(commission_pay).row_or(0.0), VQ_OUT(tips).row_or(0.0),
         VQ_OUT(cash_tips).row_or(0.0), VQ_OUT(reimbursements).row_or(0.0),
         VQ_OUT(advance_amount).row_or(0.0), VQ_OUT(advance_repayment).row_or(0.0),
         VQ_OUT(garnishment_amount).row_or(0.0), VQ_OUT(employer_fringe_cost).row_or(0.0),
         VQ_OUT(ss_taxable_wages).row_or(0.0), VQ_OUT(medicare_taxable_wages).row_or(0.0),
         VQ_OUT(shareholder_health).row_or(0.0), VQ_OUT(supplemental_flat).flag64().row_or(false),
         VQ_OUT(class_id), VQ_OUT(check_number), VQ_OUT(check_bank_account_id),
         VQ_OUT(direct_deposit_file_id), VQ_OUT(created_at), VQ_OUT(wage_allocations));

// A run's number, the period it pays for and its pay day, as the run and the list show them.
struct PayRunPeriod {
  std::string pay_run_number;
  Date pay_period_start;
  Date pay_period_end;
  Date pay_date;
};
VQ_FIELDS(PayRunPeriod,
          VQ_OUT(pay_run_number), VQ_OUT(pay_period_start), VQ_OUT(pay_period_end), VQ_OUT(pay_date));

struct PayRun : PayRunPeriod {
  std::optional<std::int64_t> id;
  PayRunStatus status = PayRunStatus::Draft;
  double total_gross_pay = 0;
  double total_deductions = 0;
  double total_net_pay = 0;
  double total_employer_taxes = 0;
  std::optional<std::int64_t> journal_entry_id;
  std::optional<std::string> approved_at;
  std::optional<std::string> approved_by;
  std::optional<std::string> processed_at;
  std::string run_type = "regular";
  std::optional<std::int64_t> posting_version;
  std::optional<std::string> voided_at;
  std::optional<std::string> void_reason;
  std::optional<std::int64_t> voids_run_id;
  std::vector<PayrollItem> items;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::int64_t row_version = 0;
};
// Read from a `SELECT * FROM pay_runs` row by column name; items stay empty. A NULL status makes
// the run unreadable.
VQ_REPLY(PayRun, query_rows,
         VQ_OUT(id), VQ_GROUP(PayRunPeriod), VQ_OUT(status).not_null(), VQ_OUT(total_gross_pay),
         VQ_OUT(total_deductions), VQ_OUT(total_net_pay), VQ_OUT(total_employer_taxes), VQ_OUT(journal_entry_id),
         VQ_OUT(approved_at), VQ_OUT(approved_by), VQ_OUT(processed_at),
         VQ_OUT(run_type).row_or(kDefaultPayRunType), VQ_OUT(posting_version), VQ_OUT(voided_at),
         VQ_OUT(void_reason), VQ_OUT(voids_run_id), VQ_OUT(items), VQ_OUT(created_at),
         VQ_OUT(updated_at), VQ_OUT(row_version));

// What a pay-run screen asks for: a stretch of the run's paychecks in the order the run lists them.
struct PayRunWindowRequest {
  std::int64_t offset = 0;
  std::int64_t limit = 100;
};
// Both keys optional, defaults as above.
VQ_RECORD(PayRunWindowRequest, no_rows,
          VQ_DEF(offset, std::int64_t{0}), VQ_DEF(limit, std::int64_t{100}));

// The figures of every paycheck of a run, each summed in whole cents; employer taxes are the
// employer's social security, Medicare, FUTA and SUTA.
struct PayRunTotals {
  std::int64_t employees = 0;
  double gross = 0;
  double deductions = 0;
  double net = 0;
  double employer_taxes = 0;
};
VQ_REPLY(PayRunTotals, no_rows,
         VQ_OUT(employees), VQ_OUT(gross), VQ_OUT(deductions), VQ_OUT(net), VQ_OUT(employer_taxes));

// One stretch of a run's paychecks with the run itself (its items left empty) and the totals of
// all its paychecks.
struct PayRunWindow {
  PayRun run;
  PayRunTotals totals;
  std::int64_t offset = 0;
  std::vector<PayrollItem> items;
};
VQ_REPLY(PayRunWindow, no_rows, VQ_OUT(run), VQ_OUT(totals), VQ_OUT(offset), VQ_OUT(items));

}  // namespace velquorn::models
