#pragma once
// Income tax withheld from one paycheck: the federal annual percentage method (built-in
// schedules, no table in the database) and each state's withholding from its stored table, the
// rules of a few states and flat fall-back rates for states without a table. Pure functions:
// nothing is read or written and nothing can fail.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/payroll/employee.h"
#include "models/payroll/tax_tables.h"

namespace velquorn::withholding_service {

using models::FilingStatus;
using models::PayFrequency;

int periods_per_year(PayFrequency f);

struct FederalCertificate {
  PayFrequency pay_frequency = PayFrequency::Biweekly;
  FilingStatus filing_status = FilingStatus::Single;
  bool multiple_jobs = false;
  double dependent_credit = 0;
  double other_income = 0;
  double deductions = 0;
  double extra_withholding = 0;
};
FederalCertificate federal_certificate_of(const models::Employee& e);

// Tax years up to 2025 take the 2025 schedules, 2026 and later the 2026 ones.
double calculate_federal_withholding(double taxable_wages, const FederalCertificate& w4,
                                     std::int32_t tax_year);

struct StateTableSet {
  models::StateTaxTable table;
  std::vector<models::StateTaxBracket> brackets;
};

// What a state's withholding needs besides the state and its wages. `status` is the resolved
// state filing status (married is MarriedFilingJointly); `home_state` is compared without case.
struct StateWithholdingContext {
  std::map<std::string, StateTableSet, std::less<>> tables;  // keyed by the code as written
  const models::Employee* employee = nullptr;
  FilingStatus status = FilingStatus::Single;
  std::string home_state;
};

// The state's withholding for the period's wages in that state, to cents.
double calculate_state_withholding(const StateWithholdingContext& ctx, std::string_view state_code,
                                   double wages);

// The flat rate withheld for a state that has no table (5 % for any code not listed).
double fallback_state_rate(std::string_view state_code);

// Connecticut's employer method by CT-W4 code; `code` is the stored text (trimmed and upper-cased
// here), none or an unknown letter taking the filing status's default.
double connecticut_withholding(double wages, int periods, FilingStatus status,
                               const std::optional<std::string>& code);

// CO and MS certificates carry a dollar exemption amount instead of a count.
bool state_uses_exemption_amount(std::string_view state_code);

}  // namespace velquorn::withholding_service
