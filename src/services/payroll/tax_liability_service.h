#pragma once
// The payroll tax liability of a year by quarter and for the year, from the paychecks of
// processed pay runs.
#include <cstdint>

#include "common/error.h"
#include "models/payroll/employee_records.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::tax_liability_service {

// Four quarters and the year; nothing is rounded. Draft, approved and void runs never count.
Result<models::TaxLiabilitySummary> compute_tax_liability_summary(db::Database& db,
                                                                  std::int32_t year);

}  // namespace velquorn::tax_liability_service
