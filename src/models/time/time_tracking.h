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

namespace velquorn::models {

// --- projects -------------------------------------------------------------------------------

enum class ProjectStatus { Active, Completed, OnHold, Cancelled };
inline constexpr std::array<std::string_view, 4> kProjectStatusWords = {"active", "completed",
                                                                        "on_hold", "cancelled"};
std::string_view as_str(ProjectStatus s);
// A stored status: one of the four words exactly; any other text reads as active.
ProjectStatus parse_project_status(std::string_view stored);
void to_json(json& j, ProjectStatus s);
Status read_input(const json& j, ProjectStatus& out);
void from_json(const json& j, ProjectStatus& out);

struct Project {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> customer_id;
  std::string name;
  std::optional<std::string> description;
  ProjectStatus status = ProjectStatus::Active;
  std::optional<double> budget_hours;
  std::optional<double> budget_amount;
  std::optional<double> hourly_rate;
  std::optional<std::string> start_date;
  std::optional<std::string> end_date;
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

// Reads p.* and the three computed columns by name; a NULL status or billable flag fails the row.
Result<Project> map_project_row(const db::Statement& st);
void to_json(json& j, const Project& p);
// `name` is required; status and is_billable default to active and true.
Status read_input(const json& j, Project& out);
void from_json(const json& j, Project& out);

struct ProjectFilter {
  std::optional<std::int64_t> customer_id;
  std::optional<std::string> status;  // compared with the stored word exactly
  std::optional<std::string> search;  // name, description or customer name, any case
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};
Status read_input(const json& j, ProjectFilter& out);
void from_json(const json& j, ProjectFilter& out);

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
Result<ProjectEmployee> map_project_employee_row(const db::Statement& st);
void to_json(json& j, const ProjectEmployee& pe);
Status read_input(const json& j, ProjectEmployee& out);
void from_json(const json& j, ProjectEmployee& out);

// --- time entries ---------------------------------------------------------------------------

struct TimeEntry {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> project_id;
  std::optional<std::int64_t> customer_id;
  std::optional<std::int64_t> employee_id;
  std::string entry_date;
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
// Reads t.* and the three names by name; the flags are true only for the stored value 1.
Result<TimeEntry> map_time_entry_row(const db::Statement& st);
void to_json(json& j, const TimeEntry& t);
// `entry_date` and `duration_minutes` are required; is_billable defaults to true, is_billed to
// false.
Status read_input(const json& j, TimeEntry& out);
void from_json(const json& j, TimeEntry& out);

struct TimeEntryFilter {
  std::optional<std::int64_t> project_id;
  std::optional<std::int64_t> customer_id;
  std::optional<std::int64_t> employee_id;
  std::optional<std::string> date_from;  // compared with entry_date as text
  std::optional<std::string> date_to;
  std::optional<bool> is_billable;
  std::optional<bool> is_billed;
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};
Status read_input(const json& j, TimeEntryFilter& out);
void from_json(const json& j, TimeEntryFilter& out);

struct TimeEntryTotals {
  std::int64_t count = 0;
  std::int64_t total_minutes = 0;
  double total_amount = 0;  // minutes / 60 x rate, a missing rate as 0; not rounded
};
void to_json(json& j, const TimeEntryTotals& t);

// --- timers ---------------------------------------------------------------------------------

enum class TimerStatus { Running, Paused };
inline constexpr std::array<std::string_view, 2> kTimerStatusWords = {"running", "paused"};
std::string_view as_str(TimerStatus s);
// "paused" is paused; any other stored text runs.
TimerStatus parse_timer_status(std::string_view stored);
void to_json(json& j, TimerStatus s);
Status read_input(const json& j, TimerStatus& out);
void from_json(const json& j, TimerStatus& out);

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
// Reads t.* and, when the statement has them, project_name and employee_name; the elapsed time is
// left to the caller.
Result<ActiveTimer> map_active_timer_row(const db::Statement& st);
void to_json(json& j, const ActiveTimer& t);
// `started_at` is required; status defaults to running, is_billable to true.
Status read_input(const json& j, ActiveTimer& out);
void from_json(const json& j, ActiveTimer& out);

}  // namespace velquorn::models
