#pragma once
// The one source of "now" for the books. Tests pin it so that date-dependent rules (due dates,
// closed periods, recurring schedules) are reproducible.
#include <chrono>
#include <optional>
#include <string>

namespace velquorn::clock {

using TimePoint = std::chrono::system_clock::time_point;

TimePoint now();

// A moment in the local time zone, broken down (the one place that asks the C library).
struct LocalTime {
  int year = 0;
  unsigned month = 0;   // 1-12
  unsigned day = 0;     // 1-31
  unsigned hour = 0;    // 0-23
  unsigned minute = 0;  // 0-59
  unsigned second = 0;  // 0-60
};
LocalTime local_time(TimePoint when);
// "YYYY-MM-DDTHH:MM:SS" in local time.
std::string local_timestamp_text(TimePoint when);
// "YYYYMMDD-HHMMSS" in local time, for file names.
std::string local_stamp_compact(TimePoint when);

// Today's date in the local calendar.
std::chrono::year_month_day today();
std::string today_text();  // "YYYY-MM-DD"

// Pins the clock (tests only); nullopt lets it run again.
void set_fixed(std::optional<TimePoint> t);

}  // namespace velquorn::clock
