/*
 * Registers the commands for local tax definitions, their brackets, employees' assignments and the
 * local tax reads, nearly all bound straight to the local tax service. The wrappers cover listing
 * with an optional filter, and creating or updating a definition, where the row is written first
 * and then loaded again so that the reply shows what is stored. Commands that write name the row
 * they change through `id_path`, which for brackets and assignments is the owning definition or
 * employee.
 */
#include "commands/payroll/local_tax_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"

namespace velquorn {

namespace local_tax_commands {

namespace lts = local_tax_service;

Result<std::vector<models::LocalTaxDefinition>> get_local_tax_definitions(
    db::Database& db, std::optional<lts::LocalTaxFilter> filter) {
  // A default-built filter takes the place of a missing one, so the service gets a real filter in
  // both cases.
  return lts::query_local_tax_definitions(db, filter.value_or(lts::LocalTaxFilter{}));
}

Result<models::LocalTaxDefinition> create_local_tax_definition(
    db::Database& db, models::LocalTaxDefinition definition) {
  // The insert returns the new row's id, which is the only handle for loading it back;
  // `definition` as sent isn't updated here.
  auto id = lts::insert_local_tax_definition(db, definition);
  // Must come before the load: after a failed insert there is no id to dereference.
  if (!id) return fail(id.error());
  return lts::load_local_tax_definition(db, *id);
}

Result<models::LocalTaxDefinition> update_local_tax_definition(
    db::Database& db, models::LocalTaxDefinition definition) {
  // A failed change ends here with the service's error, so an old row is never returned as though
  // it had been updated.
  if (auto r = lts::modify_local_tax_definition(db, definition); !r) return fail(r.error());
  // `definition.id` must be set by now, since it is dereferenced without a test. The command's
  // contract covers this with its `missing_id` error; other callers have to make sure of it
  // themselves.
  return lts::load_local_tax_definition(db, *definition.id);
}

}  // namespace local_tax_commands

void register_local_tax_commands(app::CommandTable& table) {
  using namespace registering;
  namespace lc = local_tax_commands;
  const auto db = state<db::Database>("db");
  const app::Contract reads{Area::payroll, Effect::read};
  const app::Contract writes{Area::payroll, Effect::write};

  table.add("get_local_tax_definitions", {Area::payroll, Effect::read}, CommandKind::Async,
            &lc::get_local_tax_definitions, db, app::opt<local_tax_service::LocalTaxFilter>("filter"));
  // The same loader supplies the replies of the create and update wrappers, so all three commands
  // return a definition in one form.
  table.add("get_local_tax_definition",
            app::Contract{Area::payroll, Effect::read}.unrouted(),
            CommandKind::Async,
            &local_tax_service::load_local_tax_definition, db, arg<std::int64_t>("id"));
  // No `id_path` is given, because the row's id comes from the insert and can't be among the
  // arguments.
  table.add("create_local_tax_definition",
            writes.record("DefinitionArgs").writes({.table = "local_tax_definitions", .finish = Finish::write}),
            CommandKind::Async,
            &lc::create_local_tax_definition, db, arg<models::LocalTaxDefinition>("definition"));
  // The id sits inside the definition: {"definition": {"id": 5}} makes row 5 the changed one, and
  // a definition without an id gets the wording below.
  table.add("update_local_tax_definition",
            writes.record("DefinitionArgs")
                .writes({.table = "local_tax_definitions",
                         .finish = Finish::write,
                         .id_path = "definition.id",
                         .missing_id = {"validation", "Definition ID required"}}),
            CommandKind::Async,
            &lc::update_local_tax_definition, db, arg<models::LocalTaxDefinition>("definition"));
  table.add("delete_local_tax_definition",
            writes.record("IdArgs").writes({.table = "local_tax_definitions", .finish = Finish::write, .id_path = "id"}),
            CommandKind::Async,
            &local_tax_service::remove_local_tax_definition, db, arg<std::int64_t>("id"));
  // `localTaxId` is the definition's id. The save command uses the same key both to replace the
  // brackets and to name the changed definition.
  table.add("get_local_tax_brackets", reads.record("LocalTaxArgs"), CommandKind::Async,
            &local_tax_service::load_local_tax_brackets, db, arg<std::int64_t>("localTaxId"));
  // A bracket change is announced as a change of its definition.
  table.add("save_local_tax_brackets",
            writes.record("BracketsArgs")
                .writes({.table = "local_tax_definitions", .finish = Finish::write, .id_path = "localTaxId"}),
            CommandKind::Async,
            &local_tax_service::replace_local_tax_brackets, db, arg<std::int64_t>("localTaxId"),
            arg<std::vector<models::LocalTaxBracket>>("brackets"));
  table.add("get_employee_local_taxes", reads.record("EmployeeArgs"), CommandKind::Async,
            &local_tax_service::query_employee_local_taxes, db, arg<std::int64_t>("employeeId"));
  // Assignments are announced as changes of their employee.
  table.add("assign_local_tax_to_employee",
            writes.record("AssignmentArgs")
                .writes({.table = "employees", .finish = Finish::light, .id_path = "assignment.employee_id"}),
            CommandKind::Async,
            &local_tax_service::upsert_employee_local_tax, db, arg<models::EmployeeLocalTax>("assignment"));
  // Bound to a deactivation, and the assignment is picked by employee and tax together, not by an
  // id of its own. `employeeId` is a top-level key here, while the assign command finds it inside
  // `assignment`.
  table.add("remove_local_tax_from_employee",
            writes.record("RemoveLocalTaxArgs")
                .writes({.table = "employees", .finish = Finish::light, .id_path = "employeeId"}),
            CommandKind::Async,
            &local_tax_service::deactivate_employee_local_tax, db, arg<std::int64_t>("employeeId"),
            arg<std::int64_t>("localTaxId"));
  // Keyed by the paycheck's id, not by its run or employee.
  table.add("get_payroll_item_local_taxes", reads.record("PayrollItemArgs"), CommandKind::Async,
            &local_tax_service::query_payroll_item_local_taxes, db, arg<std::int64_t>("payrollItemId"));
  // Covers a period instead of one paycheck, and both dates are required.
  table.add("get_local_tax_summary",
            app::Contract{Area::payroll, Effect::read}.unrouted(),
            CommandKind::Async,
            &local_tax_service::query_local_tax_summary, db, arg<Date>("startDate"),
            arg<Date>("endDate"));
}

}  // namespace velquorn
