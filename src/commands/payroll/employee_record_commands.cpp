/*
 * Binds the payroll commands for employee records to the functions that carry them out, in most
 * cases a service function named directly. Three small wrappers come first, for the commands whose
 * arguments don't fit their service as they arrive. Registration then gives each command a
 * contract, a handler and the bindings that fill the handler's parameters, so the bindings must
 * stand in parameter order. The database is bound first wherever a handler uses it; a contract
 * that writes also names the table and how the write is finished.
 */
#include "commands/payroll/employee_record_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "common/clock.h"
#include "db/database.h"
#include "services/payroll/employee_records_service.h"
#include "services/payroll/garnishment_service.h"
#include "services/payroll/paycheck_service.h"
#include "services/payroll/prior_payroll_service.h"
#include "services/payroll/termination_service.h"
#include "services/payroll/workers_comp_service.h"

namespace velquorn {

namespace employee_record_commands {

Status adjust_pto_balance(db::Database& db, std::int64_t employee_id, std::string leave_type,
                          double balance, std::string date, std::optional<std::string> note) {
  // Keeps a missing note apart from an empty one: no note stays an empty optional, while ""
  // arrives as a view of length zero.
  std::optional<std::string_view> note_text;
  // The view points into `note` itself, which lives until this function returns. Going through
  // `note.value_or("")` instead would make a temporary string and leave the view dangling.
  if (note) note_text = *note;
  return employee_records_service::set_pto_balance(db, employee_id, leave_type, balance, date,
                                                   note_text);
}

// The service takes the result of `order()`, not the input as sent; the update command differs,
// handing its input to the service directly.
Result<std::int64_t> create_garnishment(db::Database& db, models::GarnishmentInput garnishment) {
  return garnishment_service::insert_garnishment_row(db, garnishment.order());
}

// The caller gives only the period. Today's date is read from the clock on each call, so the same
// period asked for on two days gives the service different input.
Result<std::vector<models::NewHireReportRow>> get_new_hire_report(db::Database& db,
                                                                  std::string start_date,
                                                                  std::string end_date) {
  return employee_records_service::load_new_hire_report_rows(db, start_date, end_date,
                                                             clock::today_text());
}

}  // namespace employee_record_commands

// The text in each `arg`, `opt` and `dflt` is the argument's key as the caller sends it, and
// `id_path` refers to the same keys, with a dot reaching into an object. Renaming a key therefore
// means changing both places.
void register_employee_record_commands(app::CommandTable& table) {
  using namespace registering;
  namespace rc = employee_record_commands;
  const auto db = state<db::Database>("db");
  const auto A = CommandKind::Async;

  // Both bases are const, so the calls chained on them below give each command its own contract
  // and leave the base as it is for the next one.
  const app::Contract reads{Area::payroll, Effect::read};
  const app::Contract writes{Area::payroll, Effect::write};

  // `Date` arguments reach the handler as text: the matching parameter of the wrapper is a plain
  // std::string.
  table.add("adjust_pto_balance",
            writes.record("AdjustPtoArgs").writes({.table = "pto_ledger", .finish = Finish::none}), A,
            &rc::adjust_pto_balance, db, arg<std::int64_t>("employeeId"), arg<std::string>("leaveType"),
            arg<double>("balance"), arg<Date>("date"), opt<std::string>("note"));
  // The contract names vendors as the table written, not employees, although the argument is an
  // employee's id.
  table.add("move_contractor_to_vendors",
            writes.record("EmployeeIdArgs").writes({.table = "vendors", .finish = Finish::none}), A,
            &employee_records_service::convert_contractor_to_vendor, db, arg<std::int64_t>("employeeId"));

  // Read through the paycheck service, while the three commands that change garnishments go to the
  // garnishment service or its wrapper.
  table.add("get_garnishments", reads.record("EmployeeArgs"), A, &paycheck_service::load_garnishments, db,
            arg<std::int64_t>("employeeId"));
  // A garnishment is announced as a change of its employee besides its own row.
  table.add("create_garnishment",
            writes.record("GarnishmentArgs")
                .writes({.table = "garnishments",
                         .finish = Finish::write,
                         .parent = {.table = "employees", .id_path = "garnishment.employee_id"}}),
            A, &rc::create_garnishment, db, arg<models::GarnishmentInput>("garnishment"));
  // Create and update share one input type, so the id may be absent here, and `missing_id` holds
  // the error kind and wording for that case. With {"garnishment": {"id": 7, "employee_id": 3}}
  // the changed row is garnishment 7 and its parent is employee 3.
  table.add("update_garnishment",
            writes.record("GarnishmentArgs")
                .writes({.table = "garnishments",
                         .finish = Finish::write,
                         .id_path = "garnishment.id",
                         .missing_id = {"validation", "Validation error: Garnishment ID required"},
                         .parent = {.table = "employees", .id_path = "garnishment.employee_id"}}),
            A, &garnishment_service::update_garnishment_row, db, arg<models::GarnishmentInput>("garnishment"));
  // Only the garnishment's own id is sent, so the arguments hold no employee id from which a
  // parent could be named, as create and update do.
  table.add("delete_garnishment",
            writes.record("IdArgs").writes({.table = "garnishments", .finish = Finish::write, .id_path = "id"}), A,
            &garnishment_service::delete_garnishment_row, db, arg<std::int64_t>("id"));

  // The contract carries the name list_prior_payroll, while the table entry stays
  // get_prior_payroll; a change of name has to consider both.
  table.add("get_prior_payroll", reads.renamed("list_prior_payroll").record("EmployeeIdArgs"), A,
            &prior_payroll_service::load_prior_payroll, db, arg<std::int64_t>("employeeId"));
  // No database is bound: the check sees only the figures sent. It takes the same `prior` argument
  // as set_prior_payroll, so it can be run on figures that haven't been stored yet.
  table.add("check_prior_payroll", reads.record("PriorPayrollArgs"), A,
            &prior_payroll_service::check_prior_payroll_consistency,
            arg<models::PriorPayroll>("prior"));
  // Opening figures are announced as a change of their employee, and leave no audit entry.
  table.add("set_prior_payroll",
            writes.record("PriorPayrollArgs")
                .writes({.table = "prior_payroll",
                         .finish = Finish::none,
                         .parent = {.table = "employees", .id_path = "prior.employee_id"}}),
            A, &prior_payroll_service::store_prior_payroll, db, arg<models::PriorPayroll>("prior"));
  // Takes `id` where the read above takes `employeeId`, so the two numbers aren't interchangeable.
  table.add("delete_prior_payroll",
            writes.record("IdArgs").writes({.table = "prior_payroll", .finish = Finish::none}), A,
            &prior_payroll_service::delete_prior_payroll_row, db, arg<std::int64_t>("id"));

  // The only command in this table that asks for a lease; `id_path` says which employee row it
  // concerns.
  table.add("delete_employee",
            writes.record("IdArgs").writes({.table = "employees", .finish = Finish::write, .id_path = "id", .lease = true}),
            A, &employee_records_service::delete_employee_if_unused, db, arg<std::int64_t>("id"));
  // The life events take no lease; the termination writes its own audit entry.
  table.add("rehire_employee", writes.record("RehireArgs").writes({.table = "employees", .finish = Finish::none}), A,
            &employee_records_service::apply_rehire, db, arg<std::int64_t>("employeeId"), arg<Date>("hireDate"));
  // Everything about the termination travels inside the one `request` object, whereas a rehire
  // sends the employee and the date as separate arguments.
  table.add("terminate_employee",
            writes.record("TerminateArgs").writes({.table = "employees", .finish = Finish::none}), A,
            &termination_service::apply_termination, db, arg<models::TerminationRequest>("request"));
  // Declared as a read and given the date directly, so a plan can be asked for without sending a
  // termination.
  table.add("plan_final_pay", reads.record("FinalPayArgs"), A, &termination_service::plan_final_pay_for, db,
            arg<std::int64_t>("employeeId"), arg<Date>("terminationDate"));

  // When `reportedOn` is left out the service gets an empty value; no date is filled in here.
  table.add("mark_new_hire_reported",
            writes.record("NewHireReportedArgs").writes({.table = "new_hire_reports", .finish = Finish::none}), A,
            &employee_records_service::upsert_new_hire_report, db, arg<std::int64_t>("employeeId"), opt<Date>("reportedOn"));
  // Goes through the wrapper because the service wants a third value, today's date, which the
  // caller doesn't send.
  table.add("get_new_hire_report", reads.record("PeriodArgs"), A, &rc::get_new_hire_report, db,
            arg<Date>("startDate"), arg<Date>("endDate"));

  table.add("get_workers_comp_classes", reads, A, &workers_comp_service::load_workers_comp_classes, db);
  table.add("save_workers_comp_class",
            writes.record("WorkersCompClassArgs").writes({.table = "workers_comp_classes", .finish = Finish::none}),
            A, &workers_comp_service::upsert_workers_comp_class, db, arg<models::WorkersCompClass>("class"));
  table.add("delete_workers_comp_class",
            writes.record("IdArgs").writes({.table = "workers_comp_classes", .finish = Finish::none}), A,
            &workers_comp_service::delete_workers_comp_class_if_unused, db, arg<std::int64_t>("id"));
  table.add("get_employee_workers_comp_class", reads.record("EmployeeIdArgs"), A,
            &workers_comp_service::load_employee_workers_comp_class, db, arg<std::int64_t>("employeeId"));
  // `classId` may be left out, and the service then sees an empty optional, not class 0.
  table.add("set_employee_workers_comp_class",
            writes.record("EmployeeClassArgs").writes({.table = "employee_workers_comp", .finish = Finish::none}), A,
            &workers_comp_service::assign_workers_comp_class, db, arg<std::int64_t>("employeeId"), opt<std::int64_t>("classId"));
  // Both dates are required; a missing overtime flag falls back to false through `dflt`.
  table.add("get_workers_comp_report", reads.record("WorkersCompReportArgs"), A,
            &workers_comp_service::build_workers_comp_report, db,
            arg<Date>("startDate"), arg<Date>("endDate"), app::dflt<bool>("includeOvertimePremium"));
}

}  // namespace velquorn
