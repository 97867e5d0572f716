#pragma once
// The two loaders every payroll feature reads through: a pay run with its paychecks, and an
// employee with its default wage split. They only read.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/error.h"
#include "models/payroll/employee.h"
#include "models/payroll/pay_run.h"

namespace velquorn::db {
class Connection;
class Database;
}

namespace velquorn::payroll_loaders {

// A missing or unreadable pay run is NotFound "Pay run {id} not found"; an unreadable paycheck
// or wage allocation fails the whole load with the database error. Each paycheck carries its
// stored wage allocations.
Result<models::PayRun> load_pay_run_with_items(db::Database& db, std::int64_t pay_run_id);
// The run's row alone, its paychecks left unread; missing or unreadable as above.
Result<models::PayRun> read_run(db::Connection& c, std::int64_t pay_run_id);

// The most paychecks one window answers.
inline constexpr std::int64_t kMostPayRunWindowItems = 1000;

// A stretch of a run's paychecks (in the order the whole load lists them, each with its wage
// allocations) with the run and the totals of all its paychecks. Refuses a negative offset and a
// limit outside 1 to 1000; a missing run as the whole load does.
Result<models::PayRunWindow> load_pay_run_window(db::Database& db, std::int64_t pay_run_id,
                                                 const models::PayRunWindowRequest& request);

// A missing or unreadable employee is NotFound "Employee {id} not found"; the bank numbers and
// the SSN are never read into the record.
Result<models::Employee> load_employee(db::Database& db, std::int64_t employee_id);

// Many employees in two statements (their rows, then their pay lines), each as load_employee
// reads it. Active employees by last name, then first name; a row that does not read fails the
// whole load as load_employee fails.
Result<std::vector<models::Employee>> load_active_employees(db::Database& db);
// The employees of `ids`, one entry per id in its place: nothing for an id that is missing or
// does not read.
Result<std::vector<std::optional<models::Employee>>> load_employees(
    db::Database& db, std::span<const std::int64_t> ids);

}  // namespace velquorn::payroll_loaders
