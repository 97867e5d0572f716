#pragma once
// The prevailing-wage and fringe report: the wage allocations of processed pay runs paid in a
// period, by employee and project, with each fringe benefit split into what went to a plan and
// what was paid as cash. Reads only; no figure is rounded.
#include <string_view>

#include "common/error.h"
#include "models/payroll/pay_run_extras.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::prevailing_wage_service {

// Both dates included, compared as text; they are not checked, so text that is no date
// selects by text order (usually nothing).
Result<models::PrevailingWageReport> build_prevailing_wage_report(db::Database& db,
                                                                  std::string_view start_date,
                                                                  std::string_view end_date);

}  // namespace velquorn::prevailing_wage_service
