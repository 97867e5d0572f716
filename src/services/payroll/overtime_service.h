#pragma once
// Hours from time tracking for a pay run: each employee's time entries in the pay period, day by
// day, split into regular, overtime and double time by the employee's overtime rule. Reads only.
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/payroll/pay_run_extras.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::overtime_service {

// The rule's split of the days (in any order, dates may repeat). Weeks run Sunday to Saturday
// and are judged only on the days given. "weekly_40" limits regular hours to 40 a week;
// "daily_8" adds overtime past 8 a day; "daily_8_12" double time past 12; "california" also
// pays the seventh day of a fully worked week as overtime up to 8 and double time beyond;
// "none" counts everything regular; any other text is "weekly_40". Pure.
models::HoursSplit split_hours(std::string_view rule, const std::vector<models::DayHours>& days);

// One entry per paycheck of the run whose employee has time in the run's pay period, in the
// run's order.
Result<std::vector<models::TrackedHours>> build_tracked_hours(db::Database& db, std::int64_t pay_run_id);

}  // namespace velquorn::overtime_service
