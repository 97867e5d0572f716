#include "commands/time/time_tracking_commands.h"

#include "app/command_table.h"
#include "db/database.h"
#include "services/time/project_service.h"
#include "services/time/time_entry_service.h"
#include "services/time/timer_service.h"

namespace velquorn {

namespace time_tracking_commands {

Result<std::vector<models::Project>> get_projects(db::Database& db, models::ProjectFilter filter) {
  return project_service::query_projects(db, filter);
}
Result<models::Project> get_project(db::Database& db, std::int64_t id) {
  return project_service::load_project(db, id);
}
Result<models::Project> create_project(db::Database& db, models::Project project) {
  return project_service::create_project(db, std::move(project));
}
Result<models::Project> update_project(db::Database& db, models::Project project) {
  return project_service::update_project(db, std::move(project));
}
Status delete_project(db::Database& db, std::int64_t id) {
  return project_service::delete_project(db, id);
}

Result<std::int64_t> assign_employee_to_project(db::Database& db,
                                                models::ProjectEmployee assignment) {
  return project_service::upsert_project_employee(db, assignment);
}
Status unassign_employee_from_project(db::Database& db, std::int64_t project_id,
                                      std::int64_t employee_id) {
  return project_service::deactivate_project_employee(db, project_id, employee_id);
}
Result<std::vector<models::ProjectEmployee>> get_employee_projects(db::Database& db,
                                                                   std::int64_t employee_id) {
  return project_service::query_employee_projects(db, employee_id);
}
Result<std::vector<models::ProjectEmployee>> get_project_employees(db::Database& db,
                                                                  std::int64_t project_id) {
  return project_service::query_project_employees(db, project_id);
}

Result<std::vector<models::TimeEntry>> get_time_entries(db::Database& db,
                                                        models::TimeEntryFilter filter) {
  return time_entry_service::query_time_entries(db, filter);
}
Result<models::TimeEntryTotals> get_time_entry_totals(db::Database& db,
                                                      models::TimeEntryFilter filter) {
  return time_entry_service::query_time_entry_totals(db, filter);
}
Result<models::TimeEntry> get_time_entry(db::Database& db, std::int64_t id) {
  return time_entry_service::load_time_entry(db, id);
}
Result<models::TimeEntry> create_time_entry(db::Database& db, models::TimeEntry entry) {
  return time_entry_service::create_time_entry(db, std::move(entry));
}
Result<models::TimeEntry> update_time_entry(db::Database& db, models::TimeEntry entry) {
  return time_entry_service::update_time_entry(db, std::move(entry));
}
Status delete_time_entry(db::Database& db, std::int64_t id) {
  return time_entry_service::delete_time_entry(db, id);
}

Result<std::int64_t> start_timer(db::Database& db, models::ActiveTimer timer) {
  return timer_service::insert_active_timer(db, timer);
}
Status pause_timer(db::Database& db, std::int64_t timer_id) {
  return timer_service::pause_active_timer(db, timer_id);
}
Status resume_timer(db::Database& db, std::int64_t timer_id) {
  return timer_service::resume_active_timer(db, timer_id);
}
Result<models::TimeEntry> stop_timer(db::Database& db, std::int64_t timer_id) {
  return timer_service::stop_active_timer(db, timer_id);
}
Status discard_timer(db::Database& db, std::int64_t timer_id) {
  return timer_service::delete_active_timer_row(db, timer_id);
}
Status update_timer(db::Database& db, models::ActiveTimer timer) {
  return timer_service::update_active_timer_row(db, timer);
}
Result<std::vector<models::ActiveTimer>> get_active_timers(db::Database& db,
                                                           std::optional<std::int64_t> employee_id) {
  return timer_service::query_active_timers(db, employee_id);
}

}  // namespace time_tracking_commands

void register_time_tracking_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::Effect;
  using app::state;
  namespace tc = time_tracking_commands;
  const auto db = state<db::Database>("db");
  constexpr auto kAsync = CommandKind::Async;
  const app::Contract read{Area::books, Effect::read};
  const app::Contract write{Area::books, Effect::write};

  table.add("get_projects", read, kAsync, &tc::get_projects, db,
            arg<models::ProjectFilter>("filter"));
  table.add("get_project", read, kAsync, &tc::get_project, db, arg<std::int64_t>("id"));
  table.add("create_project", write, kAsync, &tc::create_project, db,
            arg<models::Project>("project"));
  table.add("update_project", write, kAsync, &tc::update_project, db,
            arg<models::Project>("project"));
  table.add("delete_project", write, kAsync, &tc::delete_project, db, arg<std::int64_t>("id"));

  table.add("assign_employee_to_project", write, kAsync, &tc::assign_employee_to_project, db,
            arg<models::ProjectEmployee>("assignment"));
  table.add("unassign_employee_from_project", write, kAsync, &tc::unassign_employee_from_project,
            db, arg<std::int64_t>("projectId"), arg<std::int64_t>("employeeId"));
  table.add("get_employee_projects", read, kAsync, &tc::get_employee_projects, db,
            arg<std::int64_t>("employeeId"));
  table.add("get_project_employees", read, kAsync, &tc::get_project_employees, db,
            arg<std::int64_t>("projectId"));

  table.add("get_time_entries", read, kAsync, &tc::get_time_entries, db,
            arg<models::TimeEntryFilter>("filter"));
  table.add("get_time_entry_totals", read, kAsync, &tc::get_time_entry_totals, db,
            arg<models::TimeEntryFilter>("filter"));
  table.add("get_time_entry", read.unrouted(), kAsync, &tc::get_time_entry, db, arg<std::int64_t>("id"));
  table.add("create_time_entry", write, kAsync, &tc::create_time_entry, db,
            arg<models::TimeEntry>("entry"));
  table.add("update_time_entry", write, kAsync, &tc::update_time_entry, db,
            arg<models::TimeEntry>("entry"));
  table.add("delete_time_entry", write, kAsync, &tc::delete_time_entry, db,
            arg<std::int64_t>("id"));

  table.add("get_active_timers", read, kAsync, &tc::get_active_timers, db,
            app::opt<std::int64_t>("employeeId"));
  table.add("start_timer", write, kAsync, &tc::start_timer, db, arg<models::ActiveTimer>("timer"));
  table.add("pause_timer", write, kAsync, &tc::pause_timer, db, arg<std::int64_t>("timerId"));
  table.add("resume_timer", write, kAsync, &tc::resume_timer, db, arg<std::int64_t>("timerId"));
  table.add("stop_timer", write, kAsync, &tc::stop_timer, db, arg<std::int64_t>("timerId"));
  table.add("discard_timer", write, kAsync, &tc::discard_timer, db, arg<std::int64_t>("timerId"));
  table.add("update_timer", write, kAsync, &tc::update_timer, db,
            arg<models::ActiveTimer>("timer"));
}

}  // namespace velquorn
