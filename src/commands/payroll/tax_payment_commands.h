#pragma once
// The payroll tax payments (recorded with their posting, deleted with it, listed), the
// withholdings owed to others, the year's tax liability by quarter, and the paychecks voided out
// of a pay run.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "models/payroll/employee_records.h"
#include "models/payroll/federal_returns.h"

namespace velquorn {

void register_tax_payment_commands(app::CommandTable& table);
}  // namespace velquorn
