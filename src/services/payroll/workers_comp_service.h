#pragma once
// Workers' compensation: the policy's class codes, each employee's class, and the payroll report
// by class with the premium at each class's rate.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "models/payroll/employee_records.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::workers_comp_service {

// By code, active and inactive alike.
Result<std::vector<models::WorkersCompClass>> load_workers_comp_classes(db::Database& db);
// Code required and rate not negative (checked before anything is locked); the code and
// description trimmed, the state trimmed and upper-cased, blanks stored as NULL. Answers the id
// (the one given, on update, whether or not a row has it).
Result<std::int64_t> upsert_workers_comp_class(db::Database& db, models::WorkersCompClass cls);
// Refused while an employee is in the class.
Status delete_workers_comp_class_if_unused(db::Database& db, std::int64_t id);

Result<std::optional<std::int64_t>> load_employee_workers_comp_class(db::Database& db,
                                                                     std::int64_t employee_id);
// Puts the employee in the class, or out of any class when none is given.
Status assign_workers_comp_class(db::Database& db, std::int64_t employee_id,
                                 std::optional<std::int64_t> class_id);

// Processed paychecks paid from `start` to `end` (text, both included) by the employee's class
// now, those without a class last; the overtime premium comes out of the reportable payroll
// unless `include_overtime_premium`.
Result<models::WorkersCompReport> build_workers_comp_report(db::Database& db, std::string start,
                                                            std::string end,
                                                            bool include_overtime_premium);

}  // namespace velquorn::workers_comp_service
