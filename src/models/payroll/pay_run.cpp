#include "models/payroll/pay_run.h"

#include "models/json_io.h"
#include "models/kind_words.h"
#include "models/row_read.h"

namespace velquorn::models {

std::string_view as_str(PayRunStatus k) { return word_of(k, kPayRunStatusWords); }
PayRunStatus parse_pay_run_status(std::string_view stored) {
  return match_word(stored, kPayRunStatusWords, PayRunStatus::Draft);
}
void to_json(json& j, PayRunStatus k) { j = as_str(k); }

Result<WageAllocationInput> map_wage_allocation_row(const db::Statement& st) {
  using namespace rows;
  WageAllocationInput a;
  VQ_READ(a.project_id, opt_int64(st, "project_id"));
  VQ_READ(a.description, opt_text(st, "description"));
  VQ_READ(a.work_state, opt_text(st, "work_state"));
  VQ_READ(a.hours, amount(st, "hours"));
  VQ_READ(a.base_rate, amount_or(st, "base_rate", 0));
  VQ_READ(a.health_welfare_rate, amount_or(st, "health_welfare_rate", 0));
  VQ_READ(a.health_welfare_as_cash, flag64_exact_or(st, "health_welfare_as_cash", false));
  VQ_READ(a.pension_rate, amount_or(st, "pension_rate", 0));
  VQ_READ(a.pension_as_cash, flag64_exact_or(st, "pension_as_cash", false));
  VQ_READ(a.training_rate, amount_or(st, "training_rate", 0));
  VQ_READ(a.training_as_cash, flag64_exact_or(st, "training_as_cash", false));
  VQ_READ(a.other_fringe_rate, amount_or(st, "other_fringe_rate", 0));
  VQ_READ(a.other_fringe_as_cash, flag64_exact_or(st, "other_fringe_as_cash", false));
  return a;
}

Result<PayrollItem> map_payroll_item_row(const db::Statement& st) {
  using namespace rows;
  PayrollItem p;
  VQ_READ(p.id, opt_int64(st, "id"));
  VQ_READ(p.pay_run_id, opt_int64(st, "pay_run_id"));
  VQ_READ(p.employee_id, int64(st, "employee_id"));
  // The amounts a paycheck cannot be without: NULL in any of them makes the row unreadable.
#define VQ_REQUIRED_AMOUNT(f) VQ_READ(p.f, amount(st, #f));
  VQ_REQUIRED_AMOUNT(regular_hours) VQ_REQUIRED_AMOUNT(overtime_hours)
  VQ_REQUIRED_AMOUNT(regular_pay) VQ_REQUIRED_AMOUNT(overtime_pay) VQ_REQUIRED_AMOUNT(gross_pay)
  VQ_REQUIRED_AMOUNT(federal_tax) VQ_REQUIRED_AMOUNT(state_tax)
  VQ_REQUIRED_AMOUNT(social_security) VQ_REQUIRED_AMOUNT(medicare)
  VQ_REQUIRED_AMOUNT(other_deductions) VQ_REQUIRED_AMOUNT(total_deductions)
  VQ_REQUIRED_AMOUNT(net_pay) VQ_REQUIRED_AMOUNT(employer_social_security)
  VQ_REQUIRED_AMOUNT(employer_medicare) VQ_REQUIRED_AMOUNT(employer_futa)
  VQ_REQUIRED_AMOUNT(employer_suta)
#undef VQ_REQUIRED_AMOUNT
#define VQ_AMOUNT_OR_ZERO(f) VQ_READ(p.f, amount_or(st, #f, 0));
  VQ_AMOUNT_OR_ZERO(retirement_employee) VQ_AMOUNT_OR_ZERO(retirement_employer)
  VQ_AMOUNT_OR_ZERO(health_insurance) VQ_AMOUNT_OR_ZERO(dental_insurance)
  VQ_AMOUNT_OR_ZERO(vision_insurance) VQ_AMOUNT_OR_ZERO(hsa_contribution)
  VQ_AMOUNT_OR_ZERO(double_time_hours) VQ_AMOUNT_OR_ZERO(double_time_pay)
  VQ_AMOUNT_OR_ZERO(vacation_hours) VQ_AMOUNT_OR_ZERO(vacation_pay)
  VQ_AMOUNT_OR_ZERO(sick_hours) VQ_AMOUNT_OR_ZERO(sick_pay)
  VQ_AMOUNT_OR_ZERO(bonus_pay) VQ_AMOUNT_OR_ZERO(commission_pay) VQ_AMOUNT_OR_ZERO(tips)
  VQ_AMOUNT_OR_ZERO(cash_tips) VQ_AMOUNT_OR_ZERO(reimbursements)
  VQ_AMOUNT_OR_ZERO(advance_amount) VQ_AMOUNT_OR_ZERO(advance_repayment)
  VQ_AMOUNT_OR_ZERO(garnishment_amount) VQ_AMOUNT_OR_ZERO(employer_fringe_cost)
  VQ_AMOUNT_OR_ZERO(ss_taxable_wages) VQ_AMOUNT_OR_ZERO(medicare_taxable_wages)
  VQ_AMOUNT_OR_ZERO(shareholder_health)
#undef VQ_AMOUNT_OR_ZERO
  VQ_READ(p.employee_name, opt_text(st, "employee_name"));
  VQ_READ(p.work_state, opt_text(st, "work_state"));
  VQ_READ(p.supplemental_flat, flag64_exact_or(st, "supplemental_flat", false));
  VQ_READ(p.class_id, opt_int64(st, "class_id"));
  VQ_READ(p.check_number, opt_text(st, "check_number"));
  VQ_READ(p.check_bank_account_id, opt_int64(st, "check_bank_account_id"));
  VQ_READ(p.direct_deposit_file_id, opt_int64(st, "direct_deposit_file_id"));
  VQ_READ(p.created_at, opt_text(st, "created_at"));
  return p;
}

void to_json(json& nlohmann_json_j, const PayrollItem& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, pay_run_id, employee_id, regular_hours, overtime_hours, regular_pay,
              overtime_pay, gross_pay, federal_tax, state_tax, social_security, medicare,
              other_deductions, total_deductions, net_pay, employer_social_security,
              employer_medicare, employer_futa, employer_suta, employee_name, retirement_employee,
              retirement_employer, health_insurance, dental_insurance, vision_insurance,
              hsa_contribution, double_time_hours, double_time_pay, vacation_hours, vacation_pay)
  VQ_JSON_PUT(sick_hours, sick_pay, work_state, bonus_pay, commission_pay, tips, cash_tips,
              reimbursements, advance_amount, advance_repayment, garnishment_amount,
              employer_fringe_cost, ss_taxable_wages, medicare_taxable_wages, shareholder_health,
              supplemental_flat, class_id, check_number, check_bank_account_id,
              direct_deposit_file_id, created_at, wage_allocations)
}

Result<PayRun> map_pay_run_row(const db::Statement& st) {
  using namespace rows;
  PayRun r;
  std::string status;
  VQ_READ(r.id, opt_int64(st, "id"));
  VQ_READ(r.pay_run_number, text(st, "pay_run_number"));
  VQ_READ(r.pay_period_start, text(st, "pay_period_start"));
  VQ_READ(r.pay_period_end, text(st, "pay_period_end"));
  VQ_READ(r.pay_date, text(st, "pay_date"));
  VQ_READ(status, text(st, "status"));
  r.status = parse_pay_run_status(status);
  VQ_READ(r.total_gross_pay, amount(st, "total_gross_pay"));
  VQ_READ(r.total_deductions, amount(st, "total_deductions"));
  VQ_READ(r.total_net_pay, amount(st, "total_net_pay"));
  VQ_READ(r.total_employer_taxes, amount(st, "total_employer_taxes"));
  VQ_READ(r.journal_entry_id, opt_int64(st, "journal_entry_id"));
  VQ_READ(r.approved_at, opt_text(st, "approved_at"));
  VQ_READ(r.approved_by, opt_text(st, "approved_by"));
  VQ_READ(r.processed_at, opt_text(st, "processed_at"));
  VQ_READ(r.run_type, text_or(st, "run_type", kDefaultPayRunType));
  VQ_READ(r.posting_version, opt_int64(st, "posting_version"));
  VQ_READ(r.voided_at, opt_text(st, "voided_at"));
  VQ_READ(r.void_reason, opt_text(st, "void_reason"));
  VQ_READ(r.voids_run_id, opt_int64(st, "voids_run_id"));
  VQ_READ(r.created_at, opt_text(st, "created_at"));
  VQ_READ(r.updated_at, opt_text(st, "updated_at"));
  VQ_READ(r.row_version, int64(st, "row_version"));
  return r;
}

void to_json(json& nlohmann_json_j, const PayRun& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, pay_run_number, pay_period_start, pay_period_end, pay_date, status,
              total_gross_pay, total_deductions, total_net_pay, total_employer_taxes,
              journal_entry_id, approved_at, approved_by, processed_at, run_type, posting_version,
              voided_at, void_reason, voids_run_id, items, created_at, updated_at, row_version)
}

void to_json(json& nlohmann_json_j, const PayRunWindowRequest& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(offset, limit)
}

Status read_input(const json& j, PayRunWindowRequest& r) {
  return FieldReader(j)
      .defaulted("offset", r.offset, std::int64_t{0})
      .defaulted("limit", r.limit, std::int64_t{100})
      .status();
}

VQ_JSON_FROM_INPUT(PayRunWindowRequest)

void to_json(json& nlohmann_json_j, const PayRunTotals& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(employees, gross, deductions, net, employer_taxes)
}

void to_json(json& nlohmann_json_j, const PayRunWindow& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(run, totals, offset, items)
}

}  // namespace velquorn::models
