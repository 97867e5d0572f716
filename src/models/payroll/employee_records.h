#pragma once
// The records kept around the employee beyond the pay runs: garnishment orders as the page sends
// them, prior-payroll balances, payroll tax payments and the year's liability, voided paychecks,
// termination and the final pay plan, new-hire reports and workers' compensation classes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/payroll/paycheck.h"

namespace velquorn::models {

// A garnishment order as the page sends it: the row's fields, with the id absent on create.
struct GarnishmentInput {
  std::optional<std::int64_t> id;
  Garnishment order;  // its id is unused
};
// employee_id, garnishment_type, method, amount, percent, max_percent, priority and is_active
// are required; id, description and created_at may be absent.
Status read_input(const json& j, GarnishmentInput& out);
void from_json(const json& j, GarnishmentInput& out);
void to_json(json& j, const GarnishmentInput& in);

// One employee's year-to-date figures from the payroll used before this one, for one tax year.
struct PriorPayroll {
  std::optional<std::int64_t> id;
  std::int64_t employee_id = 0;
  std::int32_t tax_year = 0;
  std::string as_of;
  double gross_wages = 0;
  double box1_wages = 0;
  double federal_tax = 0;
  double state_tax = 0;
  double state_wages = 0;
  double ss_taxable_wages = 0;
  double employee_ss_tax = 0;
  double medicare_taxable_wages = 0;
  double employee_medicare_tax = 0;
  double ss_tips = 0;
  double employer_ss_tax = 0;
  double employer_medicare_tax = 0;
  double employer_futa = 0;
};
// Every field but id is required.
Status read_input(const json& j, PriorPayroll& out);
void from_json(const json& j, PriorPayroll& out);
void to_json(json& j, const PriorPayroll& p);
// Reads the row by column name.
Result<PriorPayroll> map_prior_payroll_row(const db::Statement& st);

struct TaxPayment {
  std::optional<std::int64_t> id;
  std::string tax_type;
  std::string payment_date;
  double amount = 0;
  std::string period_start;
  std::string period_end;
  std::optional<std::string> reference_number;
  std::optional<std::string> notes;
  std::optional<std::int64_t> bank_account_id;
  std::optional<std::int64_t> journal_entry_id;
  std::optional<std::string> created_at;
};
Status read_input(const json& j, TaxPayment& out);
void from_json(const json& j, TaxPayment& out);
void to_json(json& j, const TaxPayment& p);
Result<TaxPayment> map_tax_payment_row(const db::Statement& st);

struct TaxPaymentFilter {
  std::optional<std::string> tax_type;
  std::optional<std::int32_t> year;
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};
Status read_input(const json& j, TaxPaymentFilter& out);
void from_json(const json& j, TaxPaymentFilter& out);
void to_json(json& j, const TaxPaymentFilter& f);

struct TaxLiabilityPeriod {
  std::string period;
  std::string period_start;
  std::string period_end;
  double total_gross_wages = 0;
  double social_security = 0;
  double medicare = 0;
  double futa = 0;
  double suta = 0;
  double total_employer_taxes = 0;
  double employee_federal_tax = 0;
  double employee_state_tax = 0;
  double employee_social_security = 0;
  double employee_medicare = 0;
  double total_federal_liability = 0;
  double total_state_liability = 0;
  double total_liability = 0;
  std::int32_t pay_run_count = 0;
  double tips = 0;
  double pretax_retirement = 0;
  double sec125 = 0;
  double ss_taxable_wages = 0;
  double medicare_taxable_wages = 0;
};
void to_json(json& j, const TaxLiabilityPeriod& p);

struct TaxLiabilitySummary {
  std::int32_t year = 0;
  std::vector<TaxLiabilityPeriod> quarters;
  TaxLiabilityPeriod ytd_totals;
};
void to_json(json& j, const TaxLiabilitySummary& s);

struct VoidedPaycheck {
  std::int64_t employee_id = 0;
  std::string employee_name;
  double gross_pay = 0;
  double net_pay = 0;
  std::optional<std::string> check_number;
  std::optional<std::string> voided_at;
  std::optional<std::string> void_reason;
};
void to_json(json& j, const VoidedPaycheck& v);

struct TerminationRequest {
  std::int64_t employee_id = 0;
  std::string termination_date;
  std::optional<std::string> final_pay_date;
  bool pay_out_vacation = false;
  std::optional<std::string> reason;
};
Status read_input(const json& j, TerminationRequest& out);
void from_json(const json& j, TerminationRequest& out);
void to_json(json& j, const TerminationRequest& r);

struct FinalPayPlan {
  std::int64_t employee_id = 0;
  std::string employee_name;
  std::string pay_type;
  std::string termination_date;
  std::optional<std::string> paid_through;
  std::string period_start;
  std::string period_end;
  double regular_hours = 0;
  double overtime_hours = 0;
  double double_time_hours = 0;
  std::string hours_from;  // "time_tracking", "workdays" or "none"
  double hourly_rate = 0;
  double vacation_balance = 0;
  double vacation_payout = 0;
};
void to_json(json& j, const FinalPayPlan& p);

struct NewHireReportRow {
  std::int64_t employee_id = 0;
  std::string name;
  std::string hire_date;
  std::string due_date;  // empty when the hire date is not a date
  std::optional<std::string> state;
  std::optional<std::string> work_state;
  std::string address;
  std::optional<std::string> ssn_last_four;
  std::optional<std::string> reported_on;
  bool overdue = false;
};
void to_json(json& j, const NewHireReportRow& r);

struct WorkersCompClass {
  std::optional<std::int64_t> id;
  std::string code;
  std::optional<std::string> description;
  std::optional<std::string> state;
  double rate_per_100 = 0;
  bool is_active = true;
};
// code and rate_per_100 are required; is_active defaults to true.
Status read_input(const json& j, WorkersCompClass& out);
void from_json(const json& j, WorkersCompClass& out);
void to_json(json& j, const WorkersCompClass& c);

struct WorkersCompReportLine {
  std::optional<std::int64_t> class_id;
  std::optional<std::string> code;
  std::optional<std::string> description;
  double rate_per_100 = 0;
  std::int64_t employee_count = 0;
  double gross_wages = 0;
  double overtime_premium = 0;
  double tips = 0;
  double reportable_payroll = 0;
  double premium = 0;
};
void to_json(json& j, const WorkersCompReportLine& l);

struct WorkersCompReport {
  std::string start_date;
  std::string end_date;
  bool include_overtime_premium = false;
  std::vector<WorkersCompReportLine> lines;
  double total_reportable = 0;
  double total_premium = 0;
};
void to_json(json& j, const WorkersCompReport& r);

}  // namespace velquorn::models
