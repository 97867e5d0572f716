#pragma once
// The employee roster's commands: create and update (with the certificate fields, pay lines,
// opening leave and the identifying numbers), one employee, and the list.
#include <cstdint>
#include <vector>

#include "common/error.h"
#include "models/payroll/employee.h"
#include "services/payroll/employee_service.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}
namespace velquorn::security {
struct SessionKey;
}

namespace velquorn {

void register_payroll_commands(app::CommandTable& table);

namespace payroll_commands {

Result<models::Employee> create_employee(db::Database& db, security::SessionKey& key,
                                         models::Employee employee);
Result<models::Employee> update_employee(db::Database& db, security::SessionKey& key,
                                         models::Employee employee);
Result<models::Employee> get_employee(db::Database& db, std::int64_t id);
Result<std::vector<models::EmployeeListRow>> get_employees(db::Database& db,
                                                           employee_service::EmployeeFilter filter);

}  // namespace payroll_commands
}  // namespace velquorn
