#pragma once
// The one source of "now" for the books. Tests pin it so that date-dependent rules (due dates,
// closed periods, recurring schedules) are reproducible.
#include <chrono>
#include <optional>
#include <string>

namespace velquorn::clock {

using TimePoint = std::chrono::system_clock::time_point;

TimePoint now();

// Today's date in the local calendar.
std::chrono::year_month_day today();
std::string today_text();  // "YYYY-MM-DD"

// Pins the clock (tests only); nullopt lets it run again.
void set_fixed(std::optional<TimePoint> t);

}  // namespace velquorn::clock
