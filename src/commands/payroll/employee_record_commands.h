#pragma once
// The employee records beyond the roster: leave set by hand, a contractor moved to vendors,
// garnishment orders, prior-payroll balances, deletion, rehire and termination with the final
// pay plan, new-hire reports, and workers' compensation classes and their report.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "common/json.h"
#include "models/payroll/employee_records.h"
#include "models/payroll/pay_run.h"

namespace velquorn {

void register_employee_record_commands(app::CommandTable& table);

namespace employee_record_commands {

Status adjust_pto_balance(db::Database& db, std::int64_t employee_id, std::string leave_type,
                          double balance, std::string date, std::optional<std::string> note);

Result<std::int64_t> create_garnishment(db::Database& db, models::GarnishmentInput garnishment);

Result<std::vector<models::NewHireReportRow>> get_new_hire_report(db::Database& db,
                                                                  std::string start_date,
                                                                  std::string end_date);

}  // namespace employee_record_commands
}  // namespace velquorn
