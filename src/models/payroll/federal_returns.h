#pragma once
// The figures of the federal payroll returns prepared from recorded payroll (Forms 941, 943/944
// and 940, Schedule B), the quarter's hand-entered 941 adjustments, the e-file count of a tax
// year, the notice of withholding moved out of other deductions, and the withholdings owed to
// others. Replies only: none of these is read from the page.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace velquorn::models {

// Lines 5a to 5e and 7 of a return, worked out from one period's sums.
struct SsMedicareLines {
  double ss_wages = 0;
  double ss_tax = 0;
  double ss_tips_wages = 0;
  double ss_tips_tax = 0;
  double medicare_wages = 0;
  double medicare_tax = 0;
  double addl_medicare_wages = 0;
  double addl_medicare_tax = 0;
  double total_ss_medicare = 0;
  double fractions_adjustment = 0;
};

// Schedule B: the liability of each day 1 to 31 of the quarter's three months.
struct ScheduleB {
  std::int32_t year = 0;
  std::int32_t quarter = 0;
  std::array<std::array<double, 31>, 3> months{};
  std::array<double, 3> month_totals{};
  double total = 0;
};
VQ_JSON_RECORD(ScheduleB, year, quarter, months, month_totals, total)

// A quarter's Form 941, or (quarter 0) a year's Form 943/944.
struct Form941Data {
  std::int32_t year = 0;
  std::int32_t quarter = 0;
  std::string company_name;
  std::string ein;
  std::int64_t employee_count = 0;
  double wages = 0;
  double federal_income_tax = 0;
  double ss_wages = 0;
  double ss_tax = 0;
  double ss_tips_wages = 0;
  double ss_tips_tax = 0;
  double medicare_wages = 0;
  double medicare_tax = 0;
  double addl_medicare_wages = 0;
  double addl_medicare_tax = 0;
  double total_ss_medicare = 0;
  double total_taxes_before = 0;
  double fractions_adjustment = 0;
  double sick_pay_adjustment = 0;
  double tips_gtl_adjustment = 0;
  std::optional<std::string> adjustment_note;
  double total_taxes_after = 0;
  double total_deposits = 0;
  double balance_due = 0;
  double overpayment = 0;
  std::optional<std::string> depositor_status;
  std::array<double, 3> monthly_liabilities{};
  std::optional<std::string> prior_payroll_note;
  std::optional<ScheduleB> schedule_b;
};
VQ_JSON_RECORD(Form941Data, year, quarter, company_name, ein, employee_count, wages,
               federal_income_tax, ss_wages, ss_tax, ss_tips_wages, ss_tips_tax, medicare_wages,
               medicare_tax, addl_medicare_wages, addl_medicare_tax, total_ss_medicare,
               total_taxes_before, fractions_adjustment, sick_pay_adjustment, tips_gtl_adjustment,
               adjustment_note, total_taxes_after, total_deposits, balance_due, overpayment,
               depositor_status, monthly_liabilities, prior_payroll_note, schedule_b)

// Lines 8 (sick pay) and 9 (tips and group-term life) of one quarter, with where they came from.
struct Form941Adjustments {
  double sick_pay = 0;
  double tips_gtl = 0;
  std::optional<std::string> note;
};
VQ_JSON_RECORD(Form941Adjustments, sick_pay, tips_gtl, note)

struct Form940Data {
  std::int32_t year = 0;
  std::string company_name;
  std::string ein;
  double total_payments = 0;
  double exempt_payments = 0;
  double exempt_fringe_benefits = 0;
  double exempt_other = 0;
  double excess_payments = 0;
  double subtotal = 0;
  double taxable_futa_wages = 0;
  double futa_tax = 0;
  double total_futa_after = 0;
  double deposits = 0;
  double balance_due = 0;
  double overpayment = 0;
  std::array<double, 4> quarterly_futa{};
  std::optional<std::string> prior_payroll_note;
};
VQ_JSON_RECORD(Form940Data, year, company_name, ein, total_payments, exempt_payments,
               exempt_fringe_benefits, exempt_other, excess_payments, subtotal,
               taxable_futa_wages, futa_tax, total_futa_after, deposits, balance_due, overpayment,
               quarterly_futa, prior_payroll_note)

struct EfileMandateStatus {
  std::int32_t tax_year = 0;
  std::int64_t w2_count = 0;
  std::int64_t form1099_count = 0;
  std::int64_t total = 0;
  bool mandated = false;
  std::int64_t mandate_threshold = 10;
};
VQ_JSON_RECORD(EfileMandateStatus, tax_year, w2_count, form1099_count, total, mandated,
               mandate_threshold)

// Withholding moved out of other deductions, summed per state and calendar quarter.
struct ReclassPeriod {
  std::optional<std::string> state;
  std::int32_t year = 0;
  std::int32_t quarter = 0;
  double state_amount = 0;
  double federal_amount = 0;
  std::int64_t paychecks = 0;
  std::int64_t employees = 0;
};
VQ_JSON_RECORD(ReclassPeriod, state, year, quarter, state_amount, federal_amount, paychecks,
               employees)

// A paycheck whose other deduction is still to be split by hand.
struct UnresolvedPaycheck {
  std::int64_t payroll_item_id = 0;
  std::int64_t pay_run_id = 0;
  std::string pay_date;
  std::int64_t employee_id = 0;
  std::string employee_name;
  std::optional<std::string> state;
  double amount = 0;
  double state_extra_now = 0;
  double legacy_federal_now = 0;
};
VQ_JSON_RECORD(UnresolvedPaycheck, payroll_item_id, pay_run_id, pay_date, employee_id,
               employee_name, state, amount, state_extra_now, legacy_federal_now)

struct WithholdingReclassNotice {
  bool acknowledged = false;
  std::vector<ReclassPeriod> periods;
  double total_state = 0;
  double total_federal = 0;
  std::vector<UnresolvedPaycheck> unresolved;
};
VQ_JSON_RECORD(WithholdingReclassNotice, acknowledged, periods, total_state, total_federal,
               unresolved)

// What pay withheld for one kind of payee in a period, what the employer added, what was paid.
struct WithholdingOwed {
  std::string kind;
  std::string label;
  double withheld = 0;
  double employer = 0;
  double paid = 0;
  double owed = 0;
};
VQ_JSON_RECORD(WithholdingOwed, kind, label, withheld, employer, paid, owed)

}  // namespace velquorn::models
