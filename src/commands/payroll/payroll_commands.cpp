#include "commands/payroll/payroll_commands.h"

#include "app/command_table.h"
#include "db/database.h"
#include "services/payroll/payroll_loaders.h"
#include "services/security/session_secrets.h"

namespace velquorn {

namespace payroll_commands {

Result<models::Employee> create_employee(db::Database& db, security::SessionKey& key,
                                         models::Employee employee) {
  return employee_service::create_employee(db, key, std::move(employee));
}

Result<models::Employee> update_employee(db::Database& db, security::SessionKey& key,
                                         models::Employee employee) {
  return employee_service::update_employee(db, key, std::move(employee));
}

Result<models::Employee> get_employee(db::Database& db, std::int64_t id) {
  return payroll_loaders::load_employee(db, id);
}

Result<std::vector<models::EmployeeListRow>> get_employees(
    db::Database& db, employee_service::EmployeeFilter filter) {
  return employee_service::query_employees(db, filter);
}

}  // namespace payroll_commands

void register_payroll_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::Effect;
  using app::state;
  namespace pc = payroll_commands;
  const auto db = state<db::Database>("db");
  const auto key = state<security::SessionKey>("sessionKey");

  table.add("get_employees",
            app::Contract{Area::payroll, Effect::read}.renamed("list_employees").record("EmployeeListArgs"),
            CommandKind::Async, &pc::get_employees,
            db, app::dflt<employee_service::EmployeeFilter>("filter"));
  table.add("get_employee", app::Contract{Area::payroll, Effect::read}.record("IdArgs"), CommandKind::Async,
            &pc::get_employee, db, arg<std::int64_t>("id"));
  // The numbers are taken out, checked and stored encrypted by their own host steps.
  table.add("create_employee", app::Contract{Area::payroll, Effect::write}.record("EmployeeArgs"),
            CommandKind::Async, &pc::create_employee, db, key, arg<models::Employee>("employee"));
  table.add("update_employee", app::Contract{Area::payroll, Effect::write}.record("EmployeeArgs"),
            CommandKind::Async, &pc::update_employee, db, key, arg<models::Employee>("employee"));
}

}  // namespace velquorn
