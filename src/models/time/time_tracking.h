#pragma once
// Time kept against customers' projects: a project (one row of `projects` with its customer's
// name and the totals of its time), its staff (`project_employees`), a time entry
// (`time_entries` with three names) and a running or paused timer (`active_timers`), with the
// filters of their lists.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/record_fields.h"

namespace velquorn::models {

// --- projects -------------------------------------------------------------------------------

enum class ProjectStatus { Active, Completed, OnHold, Cancelled };
inline constexpr std::array<std::string_view, 4> kProjectStatusWords = {"active", "completed",
                                                                        "on_hold", "cancelled"};
// A stored status: one of the four words exactly; any other text reads as active.
VQ_ENUM(ProjectStatus, kProjectStatusWords, ProjectStatus::Active);
inline constexpr auto parse_project_status = record::stored_kind<ProjectStatus>;

struct Project {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> customer_id;
  std::string name;
  std::optional<std::string> description;
  ProjectStatus status = ProjectStatus::Active;
  std::optional<double> budget_hours;
  std::optional<double> budget_amount;
  std::optional<double> hourly_rate;
  std::optional<Date> start_date;
  std::optional<Date> end_date;
  bool is_billable = true;
  // Worked out by the read: the customer's display name and the hours and amount of every time
  // entry of the project (null when it has none). Ignored when writing.
  std::optional<std::string> customer_name;
  std::optional<double> total_hours;
  std::optional<double> total_amount;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::int64_t row_version = 0;
};

// Read from p.* and the three computed columns by name; a NULL billable flag fails the row.
// `name` is required; status and is_billable default to active and true.
VQ_RECORD(Project, query_rows,
          VQ_OPT(id), VQ_OPT(customer_id), VQ_REQ(name), VQ_OPT(description),
          VQ_DEF(status, ProjectStatus::Active), VQ_OPT(budget_hours), VQ_OPT(budget_amount),
          VQ_OPT(hourly_rate), VQ_OPT(start_date), VQ_OPT(end_date),
          VQ_DEF(is_billable, true).flag64(), VQ_OPT(customer_name), VQ_OPT(total_hours),
          VQ_OPT(total_amount), VQ_OPT(created_at), VQ_OPT(updated_at), VQ_OUT(row_version));

struct ProjectFilter {
  std::optional<std::int64_t> customer_id;
  std::optional<std::string> status;  // compared with the stored word exactly
  std::optional<std::string> search;  // name, description or customer name, any case
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};
VQ_RECORD(ProjectFilter, no_rows,
          VQ_OPT(customer_id), VQ_OPT(status), VQ_OPT(search), VQ_OPT(page), VQ_OPT(per_page));

// One employee on one project, with the pair's own rate (none: the project's applies).
struct ProjectEmployee {
  std::optional<std::int64_t> id;
  std::int64_t project_id = 0;
  std::int64_t employee_id = 0;
  std::optional<double> hourly_rate;
  bool is_active = true;
  std::optional<std::string> assigned_at;
  std::optional<std::string> employee_name;
  std::optional<std::string> project_name;
};
VQ_RECORD(ProjectEmployee, query_rows,
          VQ_OPT(id), VQ_REQ(project_id), VQ_REQ(employee_id), VQ_OPT(hourly_rate),
          VQ_DEF(is_active, true).flag64(), VQ_OPT(assigned_at), VQ_OPT(employee_name),
          VQ_OPT(project_name));

// --- time entries ---------------------------------------------------------------------------

struct TimeEntry {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> project_id;
  std::optional<std::int64_t> customer_id;
  std::optional<std::int64_t> employee_id;
  Date entry_date;
  std::optional<std::string> start_time;
  std::optional<std::string> end_time;
  std::int32_t duration_minutes = 0;
  std::optional<std::string> description;
  bool is_billable = true;
  bool is_billed = false;
  std::optional<double> hourly_rate;
  std::optional<std::int64_t> invoice_id;
  std::optional<std::int64_t> invoice_line_item_id;
  std::optional<std::string> project_name;
  std::optional<std::string> customer_name;
  std::optional<std::string> employee_name;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};
// Read from t.* and the three names by name; the flags are true only for the stored value 1.
// `entry_date` and `duration_minutes` are required; is_billable defaults to true, is_billed to
// false.
VQ_RECORD(TimeEntry, query_rows,
          VQ_OPT(id), VQ_OPT(project_id), VQ_OPT(customer_id), VQ_OPT(employee_id),
          VQ_REQ(entry_date), VQ_OPT(start_time), VQ_OPT(end_time), VQ_REQ(duration_minutes),
          VQ_OPT(description), VQ_DEF(is_billable, true).flag64(),
          VQ_DEF(is_billed, false).flag64(), VQ_OPT(hourly_rate), VQ_OPT(invoice_id),
          VQ_OPT(invoice_line_item_id), VQ_OPT(project_name), VQ_OPT(customer_name),
          VQ_OPT(employee_name), VQ_OPT(created_at), VQ_OPT(updated_at));

struct TimeEntryFilter {
  std::optional<std::int64_t> project_id;
  std::optional<std::int64_t> customer_id;
  std::optional<std::int64_t> employee_id;
  std::optional<Date> date_from;  // compared with entry_date as text
  std::optional<Date> date_to;
  std::optional<bool> is_billable;
  std::optional<bool> is_billed;
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};
VQ_RECORD(TimeEntryFilter, no_rows,
          VQ_OPT(project_id), VQ_OPT(customer_id), VQ_OPT(employee_id), VQ_OPT(date_from),
          VQ_OPT(date_to), VQ_OPT(is_billable), VQ_OPT(is_billed), VQ_OPT(page), VQ_OPT(per_page));

struct TimeEntryTotals {
  std::int64_t count = 0;
  std::int64_t total_minutes = 0;
  double total_amount = 0;  // minutes / 60 x rate, a missing rate as 0; not rounded
};
VQ_REPLY(TimeEntryTotals, by_position, VQ_OUT(count), VQ_OUT(total_minutes), VQ_OUT(total_amount));

// --- timers ---------------------------------------------------------------------------------

enum class TimerStatus { Running, Paused };
inline constexpr std::array<std::string_view, 2> kTimerStatusWords = {"running", "paused"};
// From a row: "paused" is paused; any other stored text runs.
VQ_ENUM(TimerStatus, kTimerStatusWords, TimerStatus::Running);

struct ActiveTimer {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> project_id;
  std::optional<std::int64_t> employee_id;
  std::optional<std::string> description;
  TimerStatus status = TimerStatus::Running;
  std::string started_at;                // UTC "YYYY-MM-DD HH:MM:SS"
  std::optional<std::string> paused_at;  // UTC, while paused
  std::int64_t total_paused_seconds = 0;
  bool is_billable = true;
  std::optional<std::string> created_at;
  std::optional<std::string> project_name;
  std::optional<std::string> employee_name;
  std::optional<std::int64_t> elapsed_seconds;  // worked out when a list is read
};
// A column a timer's query may leave out (the names of its project and employee): none when absent.
Result<std::optional<std::string>> read_text_if_selected(const db::Statement& st, const rows::Col& c);

// Read from t.* and, when the statement has them, project_name and employee_name; a NULL paused
// total reads as 0; the elapsed time is left to the caller. `started_at` is required; status
// defaults to running, is_billable to true.
VQ_RECORD(ActiveTimer, query_rows,
          VQ_OPT(id), VQ_OPT(project_id), VQ_OPT(employee_id), VQ_OPT(description),
          VQ_DEF(status, TimerStatus::Running), VQ_REQ(started_at), VQ_OPT(paused_at),
          VQ_DEF(total_paused_seconds, std::int64_t{0}).row_or(std::int64_t{0}),
          VQ_DEF(is_billable, true).flag64(), VQ_OPT(created_at),
          VQ_OPT(project_name).row_with(&read_text_if_selected),
          VQ_OPT(employee_name).row_with(&read_text_if_selected), VQ_OPT(elapsed_seconds).no_row());

}  // namespace velquorn::models
