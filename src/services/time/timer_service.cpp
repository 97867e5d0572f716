/*
 * Keeps running and paused timers as rows of `active_timers` and turns a stopped one into a time
 * entry. Elapsed time is not written by the statements here: a row holds its start, the moment of
 * a current pause and the sum of ended pauses, and the working seconds are worked out from these
 * when a timer is listed or stopped. Pause sets `paused_at`; resume folds that pause into the sum
 * and clears it. Stop computes the seconds, prices them from the project and swaps the timer for
 * an entry in one transaction, then reads the entry back through the time entry service.
 */
#include "services/time/timer_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "models/row_read.h"
#include "services/time/time_entry_service.h"

namespace velquorn::timer_service {

namespace {

// The cast cuts toward zero, so 59.9 seconds count as 59; the result is negative when `to` lies
// before `from`.
std::int64_t whole_seconds(clock::TimePoint from, clock::TimePoint to) {
  return std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
}

std::string local_time_of_day(clock::TimePoint when) {
  const auto l = clock::local_time(when);
  return fmt::format("{:02}:{:02}:{:02}", l.hour, l.minute, l.second);
}

std::string local_date(clock::TimePoint when) {
  const auto l = clock::local_time(when);
  return fmt::format("{:04}-{:02}-{:02}", l.year, l.month, l.day);
}

// What a stop charges: the project's customer and the employee's own rate, else the project's.
struct Pricing {
  std::optional<std::int64_t> customer_id;
  std::optional<double> hourly_rate;
};

// The LEFT JOIN keeps the project's row when the employee has no row of their own on it, so the
// customer is still found. COALESCE skips only NULL: an employee rate of 80 beats a project rate
// of 60, a missing one gives 60, and a stored 0 stays 0.
Pricing price_of(db::Connection& c, const ActiveTimer& t) {
  if (!t.project_id) return {};
  auto row = db::query_one(
      c,
      "SELECT p.customer_id, COALESCE(pe.hourly_rate, p.hourly_rate) FROM projects p "
      "LEFT JOIN project_employees pe ON pe.project_id = p.id AND pe.employee_id = ?2 "
      "WHERE p.id = ?1",
      [](const db::Statement& st) -> Result<Pricing> {
        Pricing p;
        VQ_READ(p.customer_id, st.get_opt_int64(0));
        VQ_READ(p.hourly_rate, st.get_opt_real(1));
        return p;
      },
      *t.project_id, t.employee_id);
  // A project that cannot be read prices nothing; the time is still recorded.
  if (!row || !*row) return {};
  return **row;
}

}  // namespace

// Because the fallback is the caller's own `now`, an unreadable start yields a span of zero
// instead of an error.
clock::TimePoint parse_timer_timestamp(std::string_view text, clock::TimePoint now) {
  return clock::parse_utc_text(text).value_or(now);
}

// Started 10:00:00, paused 10:30:00, with 300 seconds of earlier pauses: 1800 - 300 = 1500,
// however much later `now` is.
std::int64_t compute_elapsed_seconds(std::string_view started_at,
                                     const std::optional<std::string>& paused_at,
                                     std::int64_t total_paused_seconds, models::TimerStatus status,
                                     clock::TimePoint now) {
  const auto start = parse_timer_timestamp(started_at, now);
  // Both the status and the moment are needed; a paused timer without `paused_at` is measured to
  // `now`.
  const auto end = status == models::TimerStatus::Paused && paused_at
                       ? parse_timer_timestamp(*paused_at, now)
                       : now;
  // The span can fall below the paused total, or below zero if the clock was set back, hence the
  // floor.
  return std::max<std::int64_t>(0, whole_seconds(start, end) - total_paused_seconds);
}

Result<std::int64_t> insert_active_timer(db::Database& db, const ActiveTimer& timer) {
  auto c = db.lock();
  auto r = db::execute(c,
                       "INSERT INTO active_timers (project_id, employee_id, description, status, "
                       "started_at, is_billable) VALUES (?1, ?2, ?3, 'running', ?4, ?5)",
                       timer.project_id, timer.employee_id, timer.description,
                       clock::utc_text(clock::now()), timer.is_billable);
  if (!r) return fail(r.error());
  // Read while the lock is still held, so that another insert through it cannot change the id
  // first.
  return c.last_insert_rowid();
}

// The status condition keeps a second pause from moving `paused_at` forward: paused at 10:00 and
// again at 10:20, the timer still counts as paused since 10:00.
Status pause_active_timer(db::Database& db, std::int64_t timer_id) {
  auto c = db.lock();
  return db::execute(c,
                     "UPDATE active_timers SET status = 'paused', paused_at = ?1 "
                     "WHERE id = ?2 AND status = 'running'",
                     clock::utc_text(clock::now()), timer_id);
}

Status resume_active_timer(db::Database& db, std::int64_t timer_id) {
  struct Pause {
    std::optional<std::string> paused_at;
    std::int64_t total = 0;
  };
  auto c = db.lock();
  auto found = db::found_or(
      db::query_one(
          c, "SELECT paused_at, total_paused_seconds FROM active_timers WHERE id = ?1",
          [](const db::Statement& st) -> Result<Pause> {
            Pause p;
            VQ_READ(p.paused_at, st.get_opt_text(0));
            std::optional<std::int64_t> total;
            VQ_READ(total, st.get_opt_int64(1));
            p.total = total.value_or(0);
            return p;
          },
          timer_id),
      AppError::not_found(std::string(kTimerNotFound)));
  if (!found) return fail(found.error());
  // With no pause to close, the paused total must stay as it is; only the status is set.
  if (!found->paused_at)
    return db::execute(c, "UPDATE active_timers SET status = 'running', paused_at = NULL WHERE id = ?1",
                       timer_id);
  // One `now` serves as fallback and as end, so an unreadable `paused_at` adds 0 seconds.
  const auto now = clock::now();
  const auto pause = whole_seconds(parse_timer_timestamp(*found->paused_at, now), now);
  // With 120 seconds stored and a pause from 10:00:00 to 10:05:00, the total becomes 120 + 300 =
  // 420. Clearing `paused_at` in the same statement keeps a second resume from adding that pause
  // again.
  return db::execute(c,
                     "UPDATE active_timers SET status = 'running', paused_at = NULL, "
                     "total_paused_seconds = ?1 WHERE id = ?2",
                     found->total + pause, timer_id);
}

Result<TimeEntry> stop_active_timer(db::Database& db, std::int64_t timer_id) {
  std::int64_t entry_id = 0;
  {
    // The read, the entry and the timer's delete under one lock and one transaction: the time is
    // recorded exactly once, or not at all and the timer stays.
    auto c = db.lock();
    // IMMEDIATE takes SQLite's write lock before the read, so no other writer can change the timer
    // between the read and the delete. `tx` is declared after `c` and is therefore destroyed
    // before the lock is released.
    auto tx = db::Transaction::begin(c, "BEGIN IMMEDIATE");
    if (!tx) return fail(tx.error());
    auto timer = db::found_or(db::query_one(c, "SELECT * FROM active_timers WHERE id = ?1",
                                            models::map_row<models::ActiveTimer>, timer_id),
                              AppError::not_found(std::string(kTimerNotFound)));
    if (!timer) return fail(timer.error());
    // This one moment feeds the elapsed time, the entry's date and its end time, so they cannot
    // disagree.
    const auto now = clock::now();
    const auto elapsed = compute_elapsed_seconds(timer->started_at, timer->paused_at,
                                                 timer->total_paused_seconds, timer->status, now);
    // 150 seconds give 2 minutes and 40 seconds give 0, raised to 1. The upper bound keeps the
    // narrowing cast in range.
    const auto minutes = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        elapsed / 60, 1, std::numeric_limits<std::int32_t>::max()));
    const auto pricing = price_of(c, *timer);
    const auto started = parse_timer_timestamp(timer->started_at, now);
    // The minutes leave out pauses while the start and end times do not: 09:00 to 10:00 with a 15
    // minute pause is stored as 45. A timer run from 23:30 to 00:30 carries the later day's date.
    auto r = db::execute(
        c,
        "INSERT INTO time_entries (project_id, customer_id, employee_id, entry_date, start_time, "
        "end_time, duration_minutes, description, is_billable, hourly_rate) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
        timer->project_id, pricing.customer_id, timer->employee_id, local_date(now),
        local_time_of_day(started), local_time_of_day(now), minutes, timer->description,
        timer->is_billable, pricing.hourly_rate);
    if (!r) return fail(r.error());
    entry_id = c.last_insert_rowid();
    if (auto d = db::execute(c, "DELETE FROM active_timers WHERE id = ?1", timer_id); !d)
      return fail(d.error());
    if (auto done = tx->commit(); !done) return fail(done.error());
  }
  // The inner block has ended, so the lock is released before the load. The stop is already
  // committed here; a failed load does not undo it.
  return time_entry_service::load_time_entry(db, entry_id);
}

// Discards the timer without writing a time entry.
Status delete_active_timer_row(db::Database& db, std::int64_t timer_id) {
  auto c = db.lock();
  return db::execute(c, "DELETE FROM active_timers WHERE id = ?1", timer_id);
}

// Status, start and pause fields are left out of the update, so an edit does not disturb the time
// being counted.
Status update_active_timer_row(db::Database& db, const ActiveTimer& timer) {
  if (!timer.id) return fail(AppError::validation(std::string(kTimerIdRequired)));
  auto c = db.lock();
  return db::execute(c,
                     "UPDATE active_timers SET project_id = ?1, description = ?2, is_billable = ?3 "
                     "WHERE id = ?4",
                     timer.project_id, timer.description, timer.is_billable, *timer.id);
}

// The LEFT JOINs keep timers whose project or employee is missing, and `WHERE 1=1` lets the
// optional condition be appended with AND.
Result<std::vector<ActiveTimer>> query_active_timers(db::Database& db,
                                                     std::optional<std::int64_t> employee_id) {
  db::ParamQuery q{
      "SELECT t.*, p.name AS project_name, e.first_name || ' ' || e.last_name AS employee_name "
      "FROM active_timers t LEFT JOIN projects p ON p.id = t.project_id "
      "LEFT JOIN employees e ON e.id = t.employee_id WHERE 1=1",
      {}};
  if (employee_id) q.add(" AND t.employee_id = ?", *employee_id);
  q.sql += " ORDER BY t.started_at DESC, t.id DESC";
  auto c = db.lock();
  auto timers = db::query_all(c, q, models::map_row<models::ActiveTimer>);
  if (!timers) return timers;
  // Taken once, so all rows are measured to the same moment.
  const auto now = clock::now();
  for (auto& t : *timers)
    t.elapsed_seconds = compute_elapsed_seconds(t.started_at, t.paused_at, t.total_paused_seconds,
                                                t.status, now);
  return timers;
}

}  // namespace velquorn::timer_service
