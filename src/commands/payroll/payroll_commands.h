#pragma once
// The employee roster's commands: create and update (with the certificate fields, pay lines,
// opening leave and the identifying numbers), one employee, and the list. Each is the service's
// own function (services/payroll/employee_service.h, payroll_loaders.h); a host's steps around
// the numbers are stated beside the registration.
#include "commands/command_header.h"
#include "services/payroll/employee_service.h"

namespace velquorn {

void register_payroll_commands(app::CommandTable& table);

}  // namespace velquorn
