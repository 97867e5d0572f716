#pragma once
// The time-tracking commands: projects, their staff, time entries and timers.
#include <cstdint>
#include <optional>
#include <vector>

#include "common/error.h"
#include "models/time/time_tracking.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_time_tracking_commands(app::CommandTable& table);

namespace time_tracking_commands {

Result<std::vector<models::Project>> get_projects(db::Database& db, std::optional<models::ProjectFilter> filter);
Result<models::Project> get_project(db::Database& db, std::int64_t id);
Result<models::Project> create_project(db::Database& db, models::Project project);
Result<models::Project> update_project(db::Database& db, models::Project project);
Status delete_project(db::Database& db, std::int64_t id);

Result<std::int64_t> assign_employee_to_project(db::Database& db,
                                                models::ProjectEmployee assignment);
Status unassign_employee_from_project(db::Database& db, std::int64_t project_id,
                                      std::int64_t employee_id);
Result<std::vector<models::ProjectEmployee>> get_employee_projects(db::Database& db,
                                                                   std::int64_t employee_id);
Result<std::vector<models::ProjectEmployee>> get_project_employees(db::Database& db,
                                                                  std::int64_t project_id);

Result<std::vector<models::TimeEntry>> get_time_entries(db::Database& db,
                                                        std::optional<models::TimeEntryFilter> filter);
Result<models::TimeEntryTotals> get_time_entry_totals(db::Database& db,
                                                      std::optional<models::TimeEntryFilter> filter);
Result<models::TimeEntry> get_time_entry(db::Database& db, std::int64_t id);
Result<models::TimeEntry> create_time_entry(db::Database& db, models::TimeEntry entry);
Result<models::TimeEntry> update_time_entry(db::Database& db, models::TimeEntry entry);
Status delete_time_entry(db::Database& db, std::int64_t id);

Result<std::int64_t> start_timer(db::Database& db, models::ActiveTimer timer);
Status pause_timer(db::Database& db, std::int64_t timer_id);
Status resume_timer(db::Database& db, std::int64_t timer_id);
Result<models::TimeEntry> stop_timer(db::Database& db, std::int64_t timer_id);
Status discard_timer(db::Database& db, std::int64_t timer_id);
Status update_timer(db::Database& db, models::ActiveTimer timer);
Result<std::vector<models::ActiveTimer>> get_active_timers(db::Database& db,
                                                           std::optional<std::int64_t> employee_id);

}  // namespace time_tracking_commands
}  // namespace velquorn
