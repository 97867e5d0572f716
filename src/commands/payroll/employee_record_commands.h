#pragma once
// The employee records beyond the roster: leave set by hand, a contractor moved to vendors,
// garnishment orders, prior-payroll balances, deletion, rehire and termination with the final
// pay plan, new-hire reports, and workers' compensation classes and their report.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/payroll/employee_records.h"
#include "models/payroll/pay_run.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_employee_record_commands(app::CommandTable& table);

namespace employee_record_commands {

Status adjust_pto_balance(db::Database& db, std::int64_t employee_id, std::string leave_type,
                          double balance, std::string date, std::optional<std::string> note);
Result<std::int64_t> move_contractor_to_vendors(db::Database& db, std::int64_t employee_id);

Result<std::vector<models::Garnishment>> get_garnishments(db::Database& db,
                                                          std::int64_t employee_id);
Result<std::int64_t> create_garnishment(db::Database& db, models::GarnishmentInput garnishment);
Status update_garnishment(db::Database& db, models::GarnishmentInput garnishment);
Status delete_garnishment(db::Database& db, std::int64_t id);

Result<std::vector<models::PriorPayroll>> get_prior_payroll(db::Database& db,
                                                            std::int64_t employee_id);
Result<std::vector<std::string>> check_prior_payroll(models::PriorPayroll prior);
Result<std::int64_t> set_prior_payroll(db::Database& db, models::PriorPayroll prior);
Status delete_prior_payroll(db::Database& db, std::int64_t id);

Status delete_employee(db::Database& db, std::int64_t id);
Status rehire_employee(db::Database& db, std::int64_t employee_id, std::string hire_date);
Result<std::optional<models::PayRun>> terminate_employee(db::Database& db,
                                                         models::TerminationRequest request);
Result<models::FinalPayPlan> plan_final_pay(db::Database& db, std::int64_t employee_id,
                                            std::string termination_date);

Status mark_new_hire_reported(db::Database& db, std::int64_t employee_id,
                              std::optional<std::string> reported_on);
Result<std::vector<models::NewHireReportRow>> get_new_hire_report(db::Database& db,
                                                                  std::string start_date,
                                                                  std::string end_date);

Result<std::vector<models::WorkersCompClass>> get_workers_comp_classes(db::Database& db);
Result<std::int64_t> save_workers_comp_class(db::Database& db, models::WorkersCompClass cls);
Status delete_workers_comp_class(db::Database& db, std::int64_t id);
Result<std::optional<std::int64_t>> get_employee_workers_comp_class(db::Database& db,
                                                                    std::int64_t employee_id);
Status set_employee_workers_comp_class(db::Database& db, std::int64_t employee_id,
                                       std::optional<std::int64_t> class_id);
Result<models::WorkersCompReport> get_workers_comp_report(db::Database& db, std::string start_date,
                                                          std::string end_date,
                                                          bool include_overtime_premium);

}  // namespace employee_record_commands
}  // namespace velquorn
