#pragma once
// Wage garnishment orders: their checks and their rows. The paycheck calculation reads them
// through paycheck_service::load_garnishments and applies them there.
#include <cstdint>

#include "common/error.h"
#include "models/payroll/employee_records.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::garnishment_service {

// Amounts not negative, max_percent within 0..100, method exactly "fixed" or "percent".
Status validate_garnishment(const models::Garnishment& order);

Result<std::int64_t> insert_garnishment_row(db::Database& db, const models::Garnishment& order);
// Checks first, then needs the id; never moves an order to another employee.
Status update_garnishment_row(db::Database& db, const models::GarnishmentInput& input);
Status delete_garnishment_row(db::Database& db, std::int64_t id);

}  // namespace velquorn::garnishment_service
