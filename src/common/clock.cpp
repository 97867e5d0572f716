/*
 * Supplies the wall clock, its local-time texts, a steady clock and a per-thread CPU timer.
 * Everything about today goes through now(), so pinning the time with set_fixed moves the dates
 * too, while the steady clock has its own separate offset. Both adjustments are atomics that any
 * thread may read without a lock.
 */
#include "common/clock.h"
#include "common/steady_clock.h"

#include <fmt/format.h>

#include <atomic>
#include <ctime>

#include <time.h>

#include "common/dates.h"

namespace velquorn::clock {

namespace {
// Stored as a count so reads from worker threads need no lock; INT64_MIN means "not pinned".
std::atomic<std::int64_t> g_fixed{INT64_MIN};
}  // namespace

// Relaxed order is enough because the pinned count stands alone and no other data is published
// with it.
TimePoint now() {
  const auto fixed = g_fixed.load(std::memory_order_relaxed);
  if (fixed == INT64_MIN) return std::chrono::system_clock::now();
  return TimePoint{TimePoint::duration{fixed}};
}

// Fractions of a second are lost in time_t. localtime_r fills the caller's own struct, so threads
// do not overwrite each other's result.
LocalTime local_time(TimePoint when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  // tm counts years from 1900 and months from 0, so tm_year 125 with tm_mon 0 becomes 2025, month
  // 1.
  return LocalTime{local.tm_year + 1900,
                   static_cast<unsigned>(local.tm_mon + 1),
                   static_cast<unsigned>(local.tm_mday),
                   static_cast<unsigned>(local.tm_hour),
                   static_cast<unsigned>(local.tm_min),
                   static_cast<unsigned>(local.tm_sec)};
}

std::string local_timestamp_text(TimePoint when) {
  const auto l = local_time(when);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", l.year, l.month, l.day, l.hour,
                     l.minute, l.second);
}

// Fixed widths make these texts sort by time: 5 March 2025, 09:07:02 gives "20250305-090702".
std::string local_stamp_compact(TimePoint when) {
  const auto l = local_time(when);
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", l.year, l.month, l.day, l.hour, l.minute,
                     l.second);
}

std::chrono::year_month_day today() {
  const auto l = local_time(now());
  return std::chrono::year_month_day{std::chrono::year{l.year}, std::chrono::month{l.month},
                                     std::chrono::day{l.day}};
}

std::string today_text() { return dates::format(today()); }

namespace detail {
std::atomic<std::int64_t> steady_offset_ns{0};
}  // namespace detail

// Ignores set_fixed; only the offset shifts it.
Instant steady_now() {
  return std::chrono::steady_clock::now() +
         std::chrono::nanoseconds(detail::steady_offset_ns.load(std::memory_order_relaxed));
}

// Counts processor time used by the calling thread, so sleeping adds nothing, and only readings
// from the same thread can be compared. A failed read gives zero.
std::chrono::nanoseconds thread_work_time() {
  timespec t{};
  if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return {};
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Stores the count in TimePoint's own ticks, which now() turns back without conversion; nullopt
// returns to the system clock.
void set_fixed(std::optional<TimePoint> t) {
  g_fixed.store(t ? t->time_since_epoch().count() : INT64_MIN, std::memory_order_relaxed);
}

}  // namespace velquorn::clock
