#include "commands/payroll/employee_record_commands.h"

#include "app/command_table.h"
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
  std::optional<std::string_view> note_text;
  if (note) note_text = *note;
  return employee_records_service::set_pto_balance(db, employee_id, leave_type, balance, date,
                                                   note_text);
}

Result<std::int64_t> move_contractor_to_vendors(db::Database& db, std::int64_t employee_id) {
  return employee_records_service::convert_contractor_to_vendor(db, employee_id);
}

Result<std::vector<models::Garnishment>> get_garnishments(db::Database& db,
                                                          std::int64_t employee_id) {
  return paycheck_service::load_garnishments(db, employee_id);
}

Result<std::int64_t> create_garnishment(db::Database& db, models::GarnishmentInput garnishment) {
  return garnishment_service::insert_garnishment_row(db, garnishment.order());
}

Status update_garnishment(db::Database& db, models::GarnishmentInput garnishment) {
  return garnishment_service::update_garnishment_row(db, garnishment);
}

Status delete_garnishment(db::Database& db, std::int64_t id) {
  return garnishment_service::delete_garnishment_row(db, id);
}

Result<std::vector<models::PriorPayroll>> get_prior_payroll(db::Database& db,
                                                            std::int64_t employee_id) {
  return prior_payroll_service::load_prior_payroll(db, employee_id);
}

Result<std::vector<std::string>> check_prior_payroll(models::PriorPayroll prior) {
  return prior_payroll_service::check_prior_payroll_consistency(prior);
}

Result<std::int64_t> set_prior_payroll(db::Database& db, models::PriorPayroll prior) {
  return prior_payroll_service::store_prior_payroll(db, prior);
}

Status delete_prior_payroll(db::Database& db, std::int64_t id) {
  return prior_payroll_service::delete_prior_payroll_row(db, id);
}

Status delete_employee(db::Database& db, std::int64_t id) {
  return employee_records_service::delete_employee_if_unused(db, id);
}

Status rehire_employee(db::Database& db, std::int64_t employee_id, std::string hire_date) {
  return employee_records_service::apply_rehire(db, employee_id, hire_date);
}

Result<std::optional<models::PayRun>> terminate_employee(db::Database& db,
                                                         models::TerminationRequest request) {
  return termination_service::apply_termination(db, request);
}

Result<models::FinalPayPlan> plan_final_pay(db::Database& db, std::int64_t employee_id,
                                            std::string termination_date) {
  return termination_service::plan_final_pay_for(db, employee_id, termination_date);
}

Status mark_new_hire_reported(db::Database& db, std::int64_t employee_id,
                              std::optional<std::string> reported_on) {
  return employee_records_service::upsert_new_hire_report(db, employee_id, reported_on);
}

Result<std::vector<models::NewHireReportRow>> get_new_hire_report(db::Database& db,
                                                                  std::string start_date,
                                                                  std::string end_date) {
  return employee_records_service::load_new_hire_report_rows(db, start_date, end_date,
                                                             clock::today_text());
}

Result<std::vector<models::WorkersCompClass>> get_workers_comp_classes(db::Database& db) {
  return workers_comp_service::load_workers_comp_classes(db);
}

Result<std::int64_t> save_workers_comp_class(db::Database& db, models::WorkersCompClass cls) {
  return workers_comp_service::upsert_workers_comp_class(db, std::move(cls));
}

Status delete_workers_comp_class(db::Database& db, std::int64_t id) {
  return workers_comp_service::delete_workers_comp_class_if_unused(db, id);
}

Result<std::optional<std::int64_t>> get_employee_workers_comp_class(db::Database& db,
                                                                    std::int64_t employee_id) {
  return workers_comp_service::load_employee_workers_comp_class(db, employee_id);
}

Status set_employee_workers_comp_class(db::Database& db, std::int64_t employee_id,
                                       std::optional<std::int64_t> class_id) {
  return workers_comp_service::assign_workers_comp_class(db, employee_id, class_id);
}

Result<models::WorkersCompReport> get_workers_comp_report(db::Database& db, std::string start_date,
                                                          std::string end_date,
                                                          bool include_overtime_premium) {
  return workers_comp_service::build_workers_comp_report(db, std::move(start_date),
                                                         std::move(end_date),
                                                         include_overtime_premium);
}

}  // namespace employee_record_commands

void register_employee_record_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::Effect;
  using app::opt;
  using app::state;
  namespace rc = employee_record_commands;
  const auto db = state<db::Database>("db");
  const auto A = CommandKind::Async;

  const app::Contract reads{Area::payroll, Effect::read};
  const app::Contract writes{Area::payroll, Effect::write};

  table.add("adjust_pto_balance",
            writes.record("AdjustPtoArgs").writes({.table = "pto_ledger", .finish = Finish::none}), A,
            &rc::adjust_pto_balance, db, arg<std::int64_t>("employeeId"), arg<std::string>("leaveType"),
            arg<double>("balance"), arg<Date>("date"), opt<std::string>("note"));
  table.add("move_contractor_to_vendors",
            writes.record("EmployeeIdArgs").writes({.table = "vendors", .finish = Finish::none}), A,
            &rc::move_contractor_to_vendors, db, arg<std::int64_t>("employeeId"));

  table.add("get_garnishments", reads.record("EmployeeArgs"), A, &rc::get_garnishments, db,
            arg<std::int64_t>("employeeId"));
  // A garnishment is announced as a change of its employee besides its own row.
  table.add("create_garnishment",
            writes.record("GarnishmentArgs")
                .writes({.table = "garnishments",
                         .finish = Finish::write,
                         .parent = {.table = "employees", .id_path = "garnishment.employee_id"}}),
            A, &rc::create_garnishment, db, arg<models::GarnishmentInput>("garnishment"));
  table.add("update_garnishment",
            writes.record("GarnishmentArgs")
                .writes({.table = "garnishments",
                         .finish = Finish::write,
                         .id_path = "garnishment.id",
                         .missing_id = {"validation", "Validation error: Garnishment ID required"},
                         .parent = {.table = "employees", .id_path = "garnishment.employee_id"}}),
            A, &rc::update_garnishment, db, arg<models::GarnishmentInput>("garnishment"));
  table.add("delete_garnishment",
            writes.record("IdArgs").writes({.table = "garnishments", .finish = Finish::write, .id_path = "id"}), A,
            &rc::delete_garnishment, db, arg<std::int64_t>("id"));

  table.add("get_prior_payroll", reads.renamed("list_prior_payroll").record("EmployeeIdArgs"), A,
            &rc::get_prior_payroll, db, arg<std::int64_t>("employeeId"));
  table.add("check_prior_payroll", reads.record("PriorPayrollArgs"), A, &rc::check_prior_payroll,
            arg<models::PriorPayroll>("prior"));
  // Opening figures are announced as a change of their employee, and leave no audit entry.
  table.add("set_prior_payroll",
            writes.record("PriorPayrollArgs")
                .writes({.table = "prior_payroll",
                         .finish = Finish::none,
                         .parent = {.table = "employees", .id_path = "prior.employee_id"}}),
            A, &rc::set_prior_payroll, db, arg<models::PriorPayroll>("prior"));
  table.add("delete_prior_payroll",
            writes.record("IdArgs").writes({.table = "prior_payroll", .finish = Finish::none}), A,
            &rc::delete_prior_payroll, db, arg<std::int64_t>("id"));

  table.add("delete_employee",
            writes.record("IdArgs").writes({.table = "employees", .finish = Finish::write, .id_path = "id", .lease = true}),
            A, &rc::delete_employee, db, arg<std::int64_t>("id"));
  // The life events take no lease; the termination writes its own audit entry.
  table.add("rehire_employee", writes.record("RehireArgs").writes({.table = "employees", .finish = Finish::none}), A,
            &rc::rehire_employee, db, arg<std::int64_t>("employeeId"), arg<Date>("hireDate"));
  table.add("terminate_employee",
            writes.record("TerminateArgs").writes({.table = "employees", .finish = Finish::none}), A,
            &rc::terminate_employee, db, arg<models::TerminationRequest>("request"));
  table.add("plan_final_pay", reads.record("FinalPayArgs"), A, &rc::plan_final_pay, db,
            arg<std::int64_t>("employeeId"), arg<Date>("terminationDate"));

  table.add("mark_new_hire_reported",
            writes.record("NewHireReportedArgs").writes({.table = "new_hire_reports", .finish = Finish::none}), A,
            &rc::mark_new_hire_reported, db, arg<std::int64_t>("employeeId"), opt<Date>("reportedOn"));
  table.add("get_new_hire_report", reads.record("PeriodArgs"), A, &rc::get_new_hire_report, db,
            arg<Date>("startDate"), arg<Date>("endDate"));

  table.add("get_workers_comp_classes", reads, A, &rc::get_workers_comp_classes, db);
  table.add("save_workers_comp_class",
            writes.record("WorkersCompClassArgs").writes({.table = "workers_comp_classes", .finish = Finish::none}),
            A, &rc::save_workers_comp_class, db, arg<models::WorkersCompClass>("class"));
  table.add("delete_workers_comp_class",
            writes.record("IdArgs").writes({.table = "workers_comp_classes", .finish = Finish::none}), A,
            &rc::delete_workers_comp_class, db, arg<std::int64_t>("id"));
  table.add("get_employee_workers_comp_class", reads.record("EmployeeIdArgs"), A,
            &rc::get_employee_workers_comp_class, db, arg<std::int64_t>("employeeId"));
  table.add("set_employee_workers_comp_class",
            writes.record("EmployeeClassArgs").writes({.table = "employee_workers_comp", .finish = Finish::none}), A,
            &rc::set_employee_workers_comp_class, db, arg<std::int64_t>("employeeId"), opt<std::int64_t>("classId"));
  table.add("get_workers_comp_report", reads.record("WorkersCompReportArgs"), A, &rc::get_workers_comp_report, db,
            arg<Date>("startDate"), arg<Date>("endDate"), app::dflt<bool>("includeOvertimePremium"));
}

}  // namespace velquorn
