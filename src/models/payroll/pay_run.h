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

namespace velquorn::models {

enum class PayRunStatus { Draft, Approved, Processed, Void };
inline constexpr std::array<std::string_view, 4> kPayRunStatusWords = {"draft", "approved",
                                                                       "processed", "void"};
std::string_view as_str(PayRunStatus k);
// Exact and case-sensitive; any other text is a draft.
PayRunStatus parse_pay_run_status(std::string_view stored);
void to_json(json& j, PayRunStatus k);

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
Status read_input(const json& j, WageAllocationInput& out);
void from_json(const json& j, WageAllocationInput& out);
void to_json(json& j, const WageAllocationInput& a);
// Reads a `payroll_wage_allocations` row by column name; a NULL rate is 0 and a flag is cash
// only when it holds 1, as the prevailing-wage report reads them.
Result<WageAllocationInput> map_wage_allocation_row(const db::Statement& st);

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
// Reads every column by name (a select of pi.* and employee_name); leaves the allocations empty.
Result<PayrollItem> map_payroll_item_row(const db::Statement& st);
void to_json(json& j, const PayrollItem& p);

struct PayRun {
  std::optional<std::int64_t> id;
  std::string pay_run_number;
  std::string pay_period_start;
  std::string pay_period_end;
  std::string pay_date;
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
// Reads a `SELECT * FROM pay_runs` row by column name; items stay empty.
Result<PayRun> map_pay_run_row(const db::Statement& st);
void to_json(json& j, const PayRun& r);

// What a pay-run screen asks for: a stretch of the run's paychecks in the order the run lists them.
struct PayRunWindowRequest {
  std::int64_t offset = 0;
  std::int64_t limit = 100;
};
void to_json(json& j, const PayRunWindowRequest& r);
// Both keys optional, defaults as above.
Status read_input(const json& j, PayRunWindowRequest& out);
void from_json(const json& j, PayRunWindowRequest& out);

// The figures of every paycheck of a run, each summed in whole cents; employer taxes are the
// employer's social security, Medicare, FUTA and SUTA.
struct PayRunTotals {
  std::int64_t employees = 0;
  double gross = 0;
  double deductions = 0;
  double net = 0;
  double employer_taxes = 0;
};
void to_json(json& j, const PayRunTotals& t);

// One stretch of a run's paychecks with the run itself (its items left empty) and the totals of
// all its paychecks.
struct PayRunWindow {
  PayRun run;
  PayRunTotals totals;
  std::int64_t offset = 0;
  std::vector<PayrollItem> items;
};
void to_json(json& j, const PayRunWindow& w);

}  // namespace velquorn::models
