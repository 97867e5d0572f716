#pragma once
// Timers: a row of `active_timers` runs or is paused until it is stopped into one time entry or
// discarded. Its moments are kept as UTC text; the entry a stop writes is dated and timed in the
// local calendar, the one the rest of the books keep.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/utc_time.h"
#include "common/error.h"
#include "models/time/time_tracking.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::timer_service {

using models::ActiveTimer;
using models::TimeEntry;

inline constexpr std::string_view kTimerNotFound = "Timer not found";
inline constexpr std::string_view kTimerIdRequired = "Timer ID required";

// A stored moment: the plain UTC form or an RFC 3339 date-time; a text that is neither counts as
// `now`.
clock::TimePoint parse_timer_timestamp(std::string_view text, clock::TimePoint now);

// The working seconds of a timer at `now`: from its start to `now`, or to `paused_at` while it is
// paused, less the pauses already ended; never below 0.
std::int64_t compute_elapsed_seconds(std::string_view started_at,
                                     const std::optional<std::string>& paused_at,
                                     std::int64_t total_paused_seconds, models::TimerStatus status,
                                     clock::TimePoint now);

// Starts a running timer at the clock's UTC moment for the record's project, employee,
// description and billable flag (its other fields are not used). Answers the new id.
Result<std::int64_t> insert_active_timer(db::Database& db, const ActiveTimer& timer);
// A running timer pauses now; any other timer, or none, is left as it is.
Status pause_active_timer(db::Database& db, std::int64_t timer_id);
// The timer runs again, the pause just ended added to its paused seconds. No row: NotFound
// "Timer not found".
Status resume_active_timer(db::Database& db, std::int64_t timer_id);
// Writes the timer's time as one entry and deletes the timer, both in one transaction: whole
// minutes rounded down, at least one; the project's customer; the employee's own rate on the
// project, else the project's. The entry is dated on the local date of the stop, and its start
// and end are the local times of day of the start and the stop. No row: NotFound "Timer not
// found", nothing written.
Result<TimeEntry> stop_active_timer(db::Database& db, std::int64_t timer_id);
Status delete_active_timer_row(db::Database& db, std::int64_t timer_id);
// Replaces the project, description and billable flag. Without id: Validation "Timer ID
// required".
Status update_active_timer_row(db::Database& db, const ActiveTimer& timer);
// Every timer (or one employee's), the latest start first, each with its working seconds now.
Result<std::vector<ActiveTimer>> query_active_timers(db::Database& db,
                                                     std::optional<std::int64_t> employee_id);

}  // namespace velquorn::timer_service
