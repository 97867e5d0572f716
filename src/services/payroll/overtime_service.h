#pragma once
// Splitting worked hours into regular, overtime and double time by an employee's overtime rule.
#include <chrono>
#include <string_view>
#include <utility>
#include <vector>

namespace velquorn::overtime_service {

struct HoursSplit {
  double regular = 0;
  double overtime = 0;
  double double_time = 0;
};

using DayHours = std::pair<std::chrono::year_month_day, double>;

// Days group into weeks that begin on Sunday; a day named twice counts once with its hours
// added, and a day without positive hours is ignored. "none": all regular, no weekly limit.
// "daily_8": past 8 a day is overtime. "daily_8_12": 8 to 12 overtime, past 12 double time.
// "california": as daily_8_12, and the seventh day of a week worked every day is overtime for
// its first 8 hours and double time after. Any other rule (weekly_40): all regular by the day.
// Every rule but "none" then moves a week's regular hours past 40 to overtime. Each total is
// rounded to hundredths. Cannot fail.
HoursSplit split_hours(std::string_view rule, const std::vector<DayHours>& days);

}  // namespace velquorn::overtime_service
