#pragma once
// Projects and their staff: the input check, the one-statement list with the time totals, the
// writes with their audit rows, the delete guard, and the employee-and-project pairs whose own
// rate prices a stopped timer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/time/time_tracking.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::project_service {

using models::Project;
using models::ProjectEmployee;
using models::ProjectFilter;

inline constexpr std::string_view kIdRequired = "Project ID required";
inline constexpr std::string_view kHasHistory =
    "Cannot delete project with existing time, mileage, payroll, or bill history. Deactivate it "
    "instead.";

// The checks of a record before it is stored, in order: the name, then budget hours, budget amount
// and rate not negative (and each within its bound); its dates are checked as it is read. Answers
// the text the user sees ("Validation error: ..."), or nothing.
std::optional<std::string> validate_project(const Project& project);

// One project with its customer's name and the totals of its time. No such row: NotFound
// "Project {id} not found"; a row that cannot be read stays the database error it is.
Result<Project> load_project(db::Database& db, std::int64_t id);

// The projects the filter selects, ordered by name (ties by id), a page when one is asked for.
// Each carries its customer's name and the hours and amount of all its time (null without
// time), worked out in the same statement.
Result<std::vector<Project>> query_projects(db::Database& db, const ProjectFilter& filter);

// Row writes: the insert answers the new id; the update rewrites every column from the record
// (a field left out is cleared) and refuses a record without id with Validation "Project ID
// required"; an id with no row changes nothing.
Result<std::int64_t> insert_project(db::Database& db, const Project& project);
Status update_project_row(db::Database& db, const Project& project);
// The guard and the delete under one hold of the lock: a project named by time entries, mileage,
// payroll wage allocations, bills or timers is refused with kHasHistory; one named by an
// invoice or sales order fails on the foreign key. Its staff rows go with it.
Status delete_project_row(db::Database& db, std::int64_t id);

// The screens' changes, each checked and then written with its audit row (the name only) in one
// transaction. A refused record writes nothing. Create and update answer the stored project.
Result<Project> create_project(db::Database& db, Project project);
Result<Project> update_project(db::Database& db, Project project);
Status delete_project(db::Database& db, std::int64_t id);

// --- staff ----------------------------------------------------------------------------------

// Assigns the employee to the project with the given rate (none: the project's applies): a new
// pair gets a row; a known pair, active or not, keeps its row, id and assigned_at, becomes active
// and takes the rate. Answers the pair's row id either way.
Result<std::int64_t> upsert_project_employee(db::Database& db, const ProjectEmployee& assignment);
// Clears the pair's active flag; the row and its rate stay. A pair without a row is no error.
Status deactivate_project_employee(db::Database& db, std::int64_t project_id,
                                   std::int64_t employee_id);
// The employee's active assignments on active projects, by project name.
Result<std::vector<ProjectEmployee>> query_employee_projects(db::Database& db,
                                                             std::int64_t employee_id);
// The project's active assignments, whatever the project's or employee's status, by first and
// last name.
Result<std::vector<ProjectEmployee>> query_project_employees(db::Database& db,
                                                             std::int64_t project_id);

}  // namespace velquorn::project_service
