/*
 * Connects projects, time entries and timers to their three services. The lists go through
 * adapters that supply a default filter, and the remaining commands are bound to service functions
 * directly. The contracts carry the differences between the records: projects use leases and
 * versions, time entries only checks, and timers neither. Stopping a timer is where the groups
 * meet, since it ends a timer and yields a time entry.
 */
#include "commands/time/time_tracking_commands.h"

#include "app/command_table.h"
#include "commands/record_check.h"
#include "commands/registering.h"
#include "db/database.h"
#include "services/time/project_service.h"
#include "services/time/time_entry_service.h"
#include "services/time/timer_service.h"

namespace velquorn {

namespace time_tracking_commands {

// Without a filter the query runs with a default one, so the service does not have to handle its
// absence.
Result<std::vector<models::Project>> get_projects(db::Database& db, std::optional<models::ProjectFilter> filter) {
  return project_service::query_projects(db, filter.value_or(models::ProjectFilter{}));
}
Result<std::vector<models::TimeEntry>> get_time_entries(db::Database& db,
                                                        std::optional<models::TimeEntryFilter> filter) {
  return time_entry_service::query_time_entries(db, filter.value_or(models::TimeEntryFilter{}));
}
// Takes the same filter type as the list above and treats its absence the same way, so a page can
// send one filter to both and get totals for the entries it shows.
Result<models::TimeEntryTotals> get_time_entry_totals(db::Database& db,
                                                      std::optional<models::TimeEntryFilter> filter) {
  return time_entry_service::query_time_entry_totals(db, filter.value_or(models::TimeEntryFilter{}));
}
// The project's and the entry's own checks, for a host to run before it looks at ids and leases:
// their refusals are validation, worded as the checks word them.
constexpr auto check_project_args =
    &app::record_check<models::Project, "project", &project_service::validate_project>;
// An assignment is only read: its project is the row announced, so it must name one.
std::optional<CheckRefusal> check_assignment_args(const json& args) {
  // The inner check accepts whatever it is given, so a refusal can only come from `check_record`
  // itself while it reads the "assignment" argument.
  return app::check_record<models::ProjectEmployee>(args, "assignment",
                                                     [](const models::ProjectEmployee&) { return std::optional<std::string>{}; });
}
// "entry" must stay the same as the argument name in the create and update commands below, since
// the check reads the raw arguments under that name. The project check depends on "project" in the
// same way.
constexpr auto check_time_entry_args =
    &app::record_check<models::TimeEntry, "entry", &time_entry_service::validate_time_entry>;

}  // namespace time_tracking_commands

// Contracts are built up from `read` and `write`, and later from `timer_write`. All three are
// const, so one entry's additions do not leak into the next.
void register_time_tracking_commands(app::CommandTable& table) {
  using namespace registering;
  namespace tc = time_tracking_commands;
  const auto db = state<db::Database>("db");
  constexpr auto kAsync = CommandKind::Async;
  const app::Contract read{Area::books, Effect::read};
  const app::Contract write{Area::books, Effect::write};

  // A project is held by its editor's lease and carries its version; its staff are announced as
  // a change of the project. Time entries carry their authors and are no one's to hold.
  table.add("get_projects", read.record("ProjectListArgs"), kAsync, &tc::get_projects, db,
            app::opt<models::ProjectFilter>("filter"));
  table.add("get_project", read.record("IdArgs"), kAsync, &project_service::load_project, db,
            arg<std::int64_t>("id"));
  // Creating runs the same check as updating, but names no id path, lease or version, because
  // there is no stored project yet to hold or compare.
  table.add("create_project",
            write.record("ProjectArgs").writes({.table = "projects", .finish = Finish::create, .check = tc::check_project_args}),
            kAsync, &project_service::create_project, db, arg<models::Project>("project"));
  // The row comes from inside the object: {"project": {"id": 12}} points at project 12. The text
  // for a missing id is the project service's own constant, which keeps the wording the same in
  // both places.
  table.add("update_project",
            write.record("ProjectArgs")
                .writes({.table = "projects",
                         .finish = Finish::update,
                         .id_path = "project.id",
                         .missing_id = {"validation", project_service::kIdRequired},
                         .lease = true,
                         .version = true,
                         .check = tc::check_project_args}),
            kAsync, &project_service::update_project, db, arg<models::Project>("project"));
  // Deleting asks for the lease but not for a version: the id is the only argument, so there is no
  // project object that could carry one.
  table.add("delete_project",
            write.record("IdArgs").writes({.table = "projects", .finish = Finish::write, .id_path = "id", .lease = true}),
            kAsync, &project_service::delete_project, db, arg<std::int64_t>("id"));

  // The path leads to the project, not to the assignment: with {"assignment": {"project_id": 4}}
  // the row announced is project 4. Pointing it at an id of the assignment would announce the
  // wrong row of "projects".
  table.add("assign_employee_to_project",
            write.record("AssignmentArgs")
                .writes({.table = "projects",
                         .finish = Finish::light,
                         .id_path = "assignment.project_id",
                         .check = &tc::check_assignment_args}),
            kAsync, &project_service::upsert_project_employee, db,
            arg<models::ProjectEmployee>("assignment"));
  // Takes two plain ids of the same type, project first as in the service function. Only
  // `projectId` names the announced row.
  table.add("unassign_employee_from_project",
            write.record("ProjectEmployeeArgs").writes({.table = "projects", .finish = Finish::light, .id_path = "projectId"}),
            kAsync, &project_service::deactivate_project_employee, db, arg<std::int64_t>("projectId"),
            arg<std::int64_t>("employeeId"));
  table.add("get_employee_projects", read.record("EmployeeArgs"), kAsync,
            &project_service::query_employee_projects, db,
            arg<std::int64_t>("employeeId"));
  table.add("get_project_employees", read.record("ProjectArgs"), kAsync,
            &project_service::query_project_employees, db,
            arg<std::int64_t>("projectId"));

  table.add("get_time_entries", read.record("TimeEntryListArgs"), kAsync, &tc::get_time_entries, db,
            app::opt<models::TimeEntryFilter>("filter"));
  table.add("get_time_entry_totals", read.record("TimeEntryListArgs"), kAsync, &tc::get_time_entry_totals, db,
            app::opt<models::TimeEntryFilter>("filter"));
  table.add("get_time_entry", read.unrouted(), kAsync, &time_entry_service::load_time_entry, db,
            arg<std::int64_t>("id"));
  table.add("create_time_entry",
            write.record("TimeEntryArgs")
                .writes({.table = "time_entries", .finish = Finish::create, .check = tc::check_time_entry_args}),
            kAsync, &time_entry_service::create_time_entry, db, arg<models::TimeEntry>("entry"));
  // The path is "entry.id", and a missing id is answered with the time entry service's own text.
  // Unlike a project update, neither a lease nor a version is asked for.
  table.add("update_time_entry",
            write.record("TimeEntryArgs")
                .writes({.table = "time_entries",
                         .finish = Finish::update,
                         .id_path = "entry.id",
                         .missing_id = {"validation", time_entry_service::kIdRequired},
                         .check = tc::check_time_entry_args}),
            kAsync, &time_entry_service::update_time_entry, db, arg<models::TimeEntry>("entry"));
  table.add("delete_time_entry",
            write.record("IdArgs").writes({.table = "time_entries", .finish = Finish::write, .id_path = "id"}),
            kAsync, &time_entry_service::delete_time_entry, db, arg<std::int64_t>("id"));

  // Timers run on the host's clock and are no one's to hold; their rows carry no authors and are
  // announced to no one. Only a stop leaves a trace: the time entry it wrote, in the same change
  // that removed the timer, so a second stop finds no timer.
  const app::Contract timer_write = write.writes({.table = "active_timers", .finish = Finish::none});
  // The employee is optional and goes to the service as it came; no adapter supplies a default.
  table.add("get_active_timers", read.record("TimerListArgs"), kAsync, &timer_service::query_active_timers,
            db,
            app::opt<std::int64_t>("employeeId"));
  // Uses the timer contract, whose `Finish::none` fits rows that are announced to no one. Pausing,
  // resuming, discarding and updating build on it too.
  table.add("start_timer", timer_write.record("StartTimerArgs"), kAsync, &timer_service::insert_active_timer,
            db,
            arg<models::ActiveTimer>("timer"));
  table.add("pause_timer", timer_write.record("TimerArgs"), kAsync, &timer_service::pause_active_timer, db,
            arg<std::int64_t>("timerId"));
  table.add("resume_timer", timer_write.record("TimerArgs"), kAsync, &timer_service::resume_active_timer, db,
            arg<std::int64_t>("timerId"));
  // Built from `write` and not from `timer_write`, because what it yields is a new row in
  // "time_entries". No id path is given: `timerId` identifies a timer, and reading it as the id of
  // a time entry would point at an unrelated row.
  table.add("stop_timer",
            write.record("TimerArgs").writes({.table = "time_entries", .finish = Finish::create}),
            kAsync, &timer_service::stop_active_timer, db, arg<std::int64_t>("timerId"));
  // Ends a timer without producing a time entry, so it stays on the timer contract.
  table.add("discard_timer", timer_write.record("TimerArgs"), kAsync, &timer_service::delete_active_timer_row,
            db,
            arg<std::int64_t>("timerId"));
  // Takes the whole timer object, where pausing, resuming, stopping and discarding need only its
  // id.
  table.add("update_timer", timer_write.record("UpdateTimerArgs"), kAsync,
            &timer_service::update_active_timer_row, db,
            arg<models::ActiveTimer>("timer"));
}

}  // namespace velquorn
