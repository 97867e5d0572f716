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
#include "models/record_fields.h"

namespace velquorn::models {

// A garnishment order as the page sends it: the row's fields, with the id absent on create.
struct GarnishmentInput : GarnishmentTerms {
  std::optional<std::int64_t> id;

  // The order these fields describe (its id is unused).
  Garnishment order() const;
};
VQ_RECORD(GarnishmentInput, no_rows,
          VQ_OPT(id), VQ_REQ(employee_id), VQ_REQ(garnishment_type), VQ_OPT(description),
          VQ_REQ(method), VQ_REQ(amount), VQ_REQ(percent), VQ_REQ(max_percent), VQ_REQ(priority),
          VQ_REQ(is_active), VQ_OPT(created_at));

// One employee's year-to-date figures from the payroll used before this one, for one tax year.
struct PriorPayroll {
  std::optional<std::int64_t> id;
  std::int64_t employee_id = 0;
  std::int32_t tax_year = 0;
  Date as_of;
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
// Every field but id is required; the row is read by column name.
VQ_RECORD(PriorPayroll, query_rows,
          VQ_OPT(id), VQ_REQ(employee_id), VQ_REQ(tax_year), VQ_REQ(as_of), VQ_REQ(gross_wages),
          VQ_REQ(box1_wages), VQ_REQ(federal_tax), VQ_REQ(state_tax), VQ_REQ(state_wages),
          VQ_REQ(ss_taxable_wages), VQ_REQ(employee_ss_tax), VQ_REQ(medicare_taxable_wages),
          VQ_REQ(employee_medicare_tax), VQ_REQ(ss_tips), VQ_REQ(employer_ss_tax),
          VQ_REQ(employer_medicare_tax), VQ_REQ(employer_futa));

struct TaxPayment {
  std::optional<std::int64_t> id;
  std::string tax_type;
  Date payment_date;
  double amount = 0;
  Date period_start;
  // A day, or empty: a payment without one is set against the period of its payment date.
  Date period_end;
  std::optional<std::string> reference_number;
  std::optional<std::string> notes;
  std::optional<std::int64_t> bank_account_id;
  std::optional<std::int64_t> journal_entry_id;
  std::optional<std::string> created_at;
};
// A period end that is a day or left empty (kept as the empty text its column holds).
Status read_period_end(const json& v, Date& out);
// The entry and the time are the stored ones, never taken from the page.
VQ_RECORD(TaxPayment, query_rows,
          VQ_OPT(id), VQ_REQ(tax_type), VQ_REQ(payment_date), VQ_REQ(amount), VQ_REQ(period_start),
          VQ_REQ(period_end).input_with(&read_period_end), VQ_OPT(reference_number), VQ_OPT(notes), VQ_OPT(bank_account_id),
          VQ_OUT(journal_entry_id), VQ_OUT(created_at));

struct TaxPaymentFilter {
  std::optional<std::string> tax_type;
  std::optional<std::int32_t> year;
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};
VQ_RECORD(TaxPaymentFilter, no_rows, VQ_OPT(tax_type), VQ_OPT(year), VQ_OPT(page), VQ_OPT(per_page));

struct TaxLiabilityPeriod {
  std::string period;
  Date period_start;
  Date period_end;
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
VQ_REPLY(TaxLiabilityPeriod, no_rows,
         VQ_OUT(period), VQ_OUT(period_start), VQ_OUT(period_end), VQ_OUT(total_gross_wages),
         VQ_OUT(social_security), VQ_OUT(medicare), VQ_OUT(futa), VQ_OUT(suta),
         VQ_OUT(total_employer_taxes), VQ_OUT(employee_federal_tax), VQ_OUT(employee_state_tax),
         VQ_OUT(employee_social_security), VQ_OUT(employee_medicare),
         VQ_OUT(total_federal_liability), VQ_OUT(total_state_liability), VQ_OUT(total_liability),
         VQ_OUT(pay_run_count), VQ_OUT(tips), VQ_OUT(pretax_retirement), VQ_OUT(sec125),
         VQ_OUT(ss_taxable_wages), VQ_OUT(medicare_taxable_wages));

struct TaxLiabilitySummary {
  std::int32_t year = 0;
  std::vector<TaxLiabilityPeriod> quarters;
  TaxLiabilityPeriod ytd_totals;
};
VQ_REPLY(TaxLiabilitySummary, no_rows, VQ_OUT(year), VQ_OUT(quarters), VQ_OUT(ytd_totals));

struct VoidedPaycheck {
  std::int64_t employee_id = 0;
  std::string employee_name;
  double gross_pay = 0;
  double net_pay = 0;
  std::optional<std::string> check_number;
  std::optional<std::string> voided_at;
  std::optional<std::string> void_reason;
};
VQ_REPLY(VoidedPaycheck, no_rows,
         VQ_OUT(employee_id), VQ_OUT(employee_name), VQ_OUT(gross_pay), VQ_OUT(net_pay),
         VQ_OUT(check_number), VQ_OUT(voided_at), VQ_OUT(void_reason));

struct TerminationRequest {
  std::int64_t employee_id = 0;
  Date termination_date;
  std::optional<Date> final_pay_date;
  bool pay_out_vacation = false;
  std::optional<std::string> reason;
};
VQ_RECORD(TerminationRequest, no_rows,
          VQ_REQ(employee_id), VQ_REQ(termination_date), VQ_OPT(final_pay_date),
          VQ_DEF(pay_out_vacation, false), VQ_OPT(reason));

struct FinalPayPlan {
  std::int64_t employee_id = 0;
  std::string employee_name;
  std::string pay_type;
  Date termination_date;
  std::optional<Date> paid_through;
  Date period_start;
  Date period_end;
  double regular_hours = 0;
  double overtime_hours = 0;
  double double_time_hours = 0;
  std::string hours_from;  // "time_tracking", "workdays" or "none"
  double hourly_rate = 0;
  double vacation_balance = 0;
  double vacation_payout = 0;
};
VQ_REPLY(FinalPayPlan, no_rows,
         VQ_OUT(employee_id), VQ_OUT(employee_name), VQ_OUT(pay_type), VQ_OUT(termination_date),
         VQ_OUT(paid_through), VQ_OUT(period_start), VQ_OUT(period_end), VQ_OUT(regular_hours),
         VQ_OUT(overtime_hours), VQ_OUT(double_time_hours), VQ_OUT(hours_from),
         VQ_OUT(hourly_rate), VQ_OUT(vacation_balance), VQ_OUT(vacation_payout));

struct NewHireReportRow {
  std::int64_t employee_id = 0;
  std::string name;
  Date hire_date;
  Date due_date;  // empty when the hire date is not a date
  std::optional<std::string> state;
  std::optional<std::string> work_state;
  std::string address;
  std::optional<std::string> ssn_last_four;
  std::optional<Date> reported_on;
  bool overdue = false;
};
VQ_REPLY(NewHireReportRow, no_rows,
         VQ_OUT(employee_id), VQ_OUT(name), VQ_OUT(hire_date), VQ_OUT(due_date), VQ_OUT(state),
         VQ_OUT(work_state), VQ_OUT(address), VQ_OUT(ssn_last_four), VQ_OUT(reported_on),
         VQ_OUT(overdue));

struct WorkersCompClass {
  std::optional<std::int64_t> id;
  std::string code;
  std::optional<std::string> description;
  std::optional<std::string> state;
  double rate_per_100 = 0;
  bool is_active = true;
};
// code and rate_per_100 are required; is_active defaults to true.
VQ_RECORD(WorkersCompClass, no_rows,
          VQ_OPT(id), VQ_REQ(code), VQ_OPT(description), VQ_OPT(state), VQ_REQ(rate_per_100),
          VQ_DEF(is_active, true));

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
VQ_REPLY(WorkersCompReportLine, no_rows,
         VQ_OUT(class_id), VQ_OUT(code), VQ_OUT(description), VQ_OUT(rate_per_100),
         VQ_OUT(employee_count), VQ_OUT(gross_wages), VQ_OUT(overtime_premium), VQ_OUT(tips),
         VQ_OUT(reportable_payroll), VQ_OUT(premium));

struct WorkersCompReport {
  Date start_date;
  Date end_date;
  bool include_overtime_premium = false;
  std::vector<WorkersCompReportLine> lines;
  double total_reportable = 0;
  double total_premium = 0;
};
VQ_REPLY(WorkersCompReport, no_rows,
         VQ_OUT(start_date), VQ_OUT(end_date), VQ_OUT(include_overtime_premium), VQ_OUT(lines),
         VQ_OUT(total_reportable), VQ_OUT(total_premium));

}  // namespace velquorn::models
