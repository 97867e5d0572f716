#include "common/clock.h"

#include <atomic>
#include <ctime>

#include "common/dates.h"

namespace velquorn::clock {

namespace {
// Stored as a count so reads from worker threads need no lock; INT64_MIN means "not pinned".
std::atomic<std::int64_t> g_fixed{INT64_MIN};
}  // namespace

TimePoint now() {
  const auto fixed = g_fixed.load(std::memory_order_relaxed);
  if (fixed == INT64_MIN) return std::chrono::system_clock::now();
  return TimePoint{TimePoint::duration{fixed}};
}

std::chrono::year_month_day today() {
  const std::time_t t = std::chrono::system_clock::to_time_t(now());
  std::tm local{};
  localtime_r(&t, &local);
  return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                     std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                     std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

std::string today_text() { return dates::format(today()); }

void set_fixed(std::optional<TimePoint> t) {
  g_fixed.store(t ? t->time_since_epoch().count() : INT64_MIN, std::memory_order_relaxed);
}

}  // namespace velquorn::clock
