#pragma once
// The figures of the built-in 2026 state withholding tables that carry brackets or a state's own
// flat-rate allowances. Held as data; state_tax_defaults writes them.
#include <optional>
#include <span>
#include <string_view>

#include "models/payroll/tax_tables.h"

namespace velquorn::state_tax_defaults {

struct BuiltInBracket {
  std::string_view filing_status;
  double threshold;
  double rate;
  double base_tax;
};

// One 2026 table. The married-separately deduction is the single one; brackets are listed
// filing status by filing status, each by rising threshold.
struct BuiltInTable {
  std::string_view state_code;
  models::StateTaxType tax_type;
  std::optional<double> flat_rate;
  double supplemental_rate;
  double standard_deduction_single;
  double standard_deduction_married;
  double standard_deduction_head_of_household;
  double allowance_value;
  double additional_exemption;
  double additional_allowance_value;
  double minimum_withholding_threshold;
  std::string_view notes;
  std::span<const BuiltInBracket> brackets;
};

// The thirty-one tables, Alabama first and Wisconsin last.
std::span<const BuiltInTable> graduated_tables();

}  // namespace velquorn::state_tax_defaults
