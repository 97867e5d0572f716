#pragma once
// The pay-run commands that correct or fill in a run: voiding a paycheck or a whole run, the
// hours from time tracking, taking an employee off a draft run, the hidden paycheck columns and
// the prevailing-wage report.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "common/json.h"
#include "models/payroll/pay_run_extras.h"

namespace velquorn {

void register_pay_run_correction_commands(app::CommandTable& table);

namespace pay_run_correction_commands {

Result<json> void_paycheck(db::Database& db, std::int64_t pay_run_id, std::int64_t employee_id,
                           std::optional<std::string> reason);
Result<json> void_pay_run(db::Database& db, std::int64_t id, std::optional<std::string> reason);
Result<json> remove_payroll_item(db::Database& db, std::int64_t pay_run_id, std::int64_t employee_id);

}  // namespace pay_run_correction_commands
}  // namespace velquorn
