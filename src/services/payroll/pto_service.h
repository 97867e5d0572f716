#pragma once
// The leave ledger: every change of an employee's vacation or sick hours is a pto_ledger row,
// and the employee row carries the balance of the newest row.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/payroll/paycheck.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::pto_service {

// "sick" reads sick_balance, any other leave type pto_balance. No such employee is NotFound
// "Employee {id} not found".
Result<double> read_leave_balance(db::Database& db, std::int64_t employee_id,
                                  std::string_view leave_type);

// Moves the balance by `hours` (to hundredths; under half a hundredth writes nothing) and writes
// the row that carries the new balance; both or neither (its own transaction when none is open).
Result<double> insert_pto_entry(db::Database& db, std::int64_t employee_id,
                                std::optional<std::int64_t> pay_run_id, std::string_view entry_date,
                                std::string_view leave_type, std::string_view kind, double hours,
                                std::optional<std::string_view> note);

// Newest first, without the zero-hour rows a void writes only as a mark.
Result<std::vector<models::PtoLedgerEntry>> load_pto_ledger(db::Database& db,
                                                            std::int64_t employee_id);

}  // namespace velquorn::pto_service
