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
#include "models/record_fields.h"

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
VQ_REPLY(ScheduleB, no_rows, VQ_OUT(year), VQ_OUT(quarter), VQ_OUT(months), VQ_OUT(month_totals),
         VQ_OUT(total));

// A quarter's Form 941, or (quarter 0) a year's Form 943/944.
struct Form941Data : SsMedicareLines {
  std::int32_t year = 0;
  std::int32_t quarter = 0;
  std::string company_name;
  std::string ein;
  std::int64_t employee_count = 0;
  double wages = 0;
  double federal_income_tax = 0;
  // Lines 5a to 5e and 7: SsMedicareLines.
  double total_taxes_before = 0;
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
VQ_REPLY(Form941Data, no_rows, VQ_OUT(year), VQ_OUT(quarter), VQ_OUT(company_name), VQ_OUT(ein),
         VQ_OUT(employee_count), VQ_OUT(wages), VQ_OUT(federal_income_tax), VQ_OUT(ss_wages),
         VQ_OUT(ss_tax), VQ_OUT(ss_tips_wages), VQ_OUT(ss_tips_tax), VQ_OUT(medicare_wages),
         VQ_OUT(medicare_tax), VQ_OUT(addl_medicare_wages), VQ_OUT(addl_medicare_tax),
         VQ_OUT(total_ss_medicare), VQ_OUT(total_taxes_before), VQ_OUT(fractions_adjustment),
         VQ_OUT(sick_pay_adjustment), VQ_OUT(tips_gtl_adjustment), VQ_OUT(adjustment_note),
         VQ_OUT(total_taxes_after), VQ_OUT(total_deposits), VQ_OUT(balance_due),
         VQ_OUT(overpayment), VQ_OUT(depositor_status), VQ_OUT(monthly_liabilities),
         VQ_OUT(prior_payroll_note), VQ_OUT(schedule_b));

// Lines 8 (sick pay) and 9 (tips and group-term life) of one quarter, with where they came from.
struct Form941Adjustments {
  double sick_pay = 0;
  double tips_gtl = 0;
  std::optional<std::string> note;
};
VQ_RECORD(Form941Adjustments, no_rows, VQ_REQ(sick_pay), VQ_REQ(tips_gtl), VQ_OPT(note));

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
VQ_REPLY(Form940Data, no_rows, VQ_OUT(year), VQ_OUT(company_name), VQ_OUT(ein),
         VQ_OUT(total_payments), VQ_OUT(exempt_payments), VQ_OUT(exempt_fringe_benefits),
         VQ_OUT(exempt_other), VQ_OUT(excess_payments), VQ_OUT(subtotal),
         VQ_OUT(taxable_futa_wages), VQ_OUT(futa_tax), VQ_OUT(total_futa_after), VQ_OUT(deposits),
         VQ_OUT(balance_due), VQ_OUT(overpayment), VQ_OUT(quarterly_futa),
         VQ_OUT(prior_payroll_note));

struct EfileMandateStatus {
  std::int32_t tax_year = 0;
  std::int64_t w2_count = 0;
  std::int64_t form1099_count = 0;
  std::int64_t total = 0;
  bool mandated = false;
  std::int64_t mandate_threshold = 10;
};
VQ_RECORD(EfileMandateStatus, no_rows, VQ_REQ(tax_year), VQ_REQ(w2_count), VQ_REQ(form1099_count),
          VQ_REQ(total), VQ_REQ(mandated), VQ_REQ(mandate_threshold));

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
VQ_RECORD(ReclassPeriod, no_rows, VQ_OPT(state), VQ_REQ(year), VQ_REQ(quarter),
          VQ_REQ(state_amount), VQ_REQ(federal_amount), VQ_REQ(paychecks), VQ_REQ(employees));

// A paycheck whose other deduction is still to be split by hand.
struct UnresolvedPaycheck {
  std::int64_t payroll_item_id = 0;
  std::int64_t pay_run_id = 0;
  Date pay_date;
  std::int64_t employee_id = 0;
  std::string employee_name;
  std::optional<std::string> state;
  double amount = 0;
  double state_extra_now = 0;
  double legacy_federal_now = 0;
};
VQ_RECORD(UnresolvedPaycheck, no_rows, VQ_REQ(payroll_item_id), VQ_REQ(pay_run_id),
          VQ_REQ(pay_date), VQ_REQ(employee_id), VQ_REQ(employee_name), VQ_OPT(state),
          VQ_REQ(amount), VQ_REQ(state_extra_now), VQ_REQ(legacy_federal_now));

struct WithholdingReclassNotice {
  bool acknowledged = false;
  std::vector<ReclassPeriod> periods;
  double total_state = 0;
  double total_federal = 0;
  std::vector<UnresolvedPaycheck> unresolved;
};
VQ_RECORD(WithholdingReclassNotice, no_rows, VQ_REQ(acknowledged), VQ_REQ(periods),
          VQ_REQ(total_state), VQ_REQ(total_federal), VQ_REQ(unresolved));

// What pay withheld for one kind of payee in a period, what the employer added, what was paid.
struct WithholdingOwed {
  std::string kind;
  std::string label;
  double withheld = 0;
  double employer = 0;
  double paid = 0;
  double owed = 0;
};
VQ_RECORD(WithholdingOwed, no_rows, VQ_REQ(kind), VQ_REQ(label), VQ_REQ(withheld), VQ_REQ(employer),
          VQ_REQ(paid), VQ_REQ(owed));

}  // namespace velquorn::models
