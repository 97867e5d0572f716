#pragma once
// Changes to an employee's standing and records outside the pay runs: a leave balance set by
// hand, a contractor moved to vendors, deletion of an employee without history, rehire, and the
// new-hire registry report.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/payroll/employee_records.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::employee_records_service {

// Sets the vacation ("vacation") or sick ("sick") balance to `balance` with an "adjustment" row
// of the difference (none when it is under half a hundredth). The balance is read and the row
// written under the lock in one transaction, so two adjustments at once cannot both start from
// the same balance. A missing note reads "Adjusted by hand".
Status set_pto_balance(db::Database& db, std::int64_t employee_id, std::string_view leave_type,
                       double balance, std::string_view date,
                       std::optional<std::string_view> note);

// Makes a new 1099 vendor from a contractor and deactivates the employee, in one transaction
// (a failed commit is rolled back). Answers the vendor's id. Moving twice makes two vendors.
Result<std::int64_t> convert_contractor_to_vendor(db::Database& db, std::int64_t employee_id);

// Refused while the employee has any paycheck or time entry; otherwise the employee and its
// leave rows, direct-deposit entries, workers' comp class and new-hire report go, in one
// transaction: a refusal part-way (a running timer) leaves everything as it was.
Status delete_employee_if_unused(db::Database& db, std::int64_t employee_id);

// Active again with the new hire date and no termination date; the new-hire report is removed
// so the person is reported again.
Status apply_rehire(db::Database& db, std::int64_t employee_id, std::string_view hire_date);

// Records the date the new hire was reported, or clears it when none is given.
Status upsert_new_hire_report(db::Database& db, std::int64_t employee_id,
                              const std::optional<std::string>& reported_on);

// Employees hired from `start` to `end` (text, both included) with the report due 20 days after
// the hire; lateness is judged against `today`.
Result<std::vector<models::NewHireReportRow>> load_new_hire_report_rows(db::Database& db,
                                                                        std::string_view start,
                                                                        std::string_view end,
                                                                        std::string_view today);

}  // namespace velquorn::employee_records_service
