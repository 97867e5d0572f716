#include "services/time/project_service.h"

#include <fmt/format.h>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/list_search.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "models/sales/customer.h"
#include "services/company/validation_service.h"
#include "services/security/audit_service.h"

namespace velquorn::project_service {

namespace {

// The rest of the one statement that reads projects, after a `page` of project ids: their time is
// summed per project (`time`), and each project takes its customer's name and its sums. An entry
// without a rate of its own is priced at its project's, so its minutes are summed apart and
// priced once per project; a project without time has null totals. The sums come from the
// project/figures index alone (perf_time_entries_project_figures), without reading an entry.
std::string project_rows_after_page() {
  return std::string(
      "), time AS MATERIALIZED (SELECT t.project_id, SUM(t.duration_minutes) AS minutes, "
      "SUM(t.duration_minutes / 60.0 * t.hourly_rate) AS priced, "
      "SUM(CASE WHEN t.hourly_rate IS NULL THEN t.duration_minutes END) AS unpriced "
      "FROM time_entries t WHERE t.project_id IN (SELECT id FROM page) GROUP BY t.project_id) "
      "SELECT p.*, " VQ_CUSTOMER_DISPLAY_NAME("c") " AS customer_name, "
      "time.minutes / 60.0 AS total_hours, "
      "CASE WHEN time.project_id IS NOT NULL THEN COALESCE(time.priced, 0) + "
      "COALESCE(time.unpriced, 0) / 60.0 * COALESCE(p.hourly_rate, 0) END AS total_amount "
      "FROM page JOIN projects p ON p.id = page.id LEFT JOIN customers c ON c.id = p.customer_id "
      "LEFT JOIN time ON time.project_id = p.id ORDER BY p.name, p.id");
}

std::string name_json(std::string_view name) {
  json j = json::object();
  j["name"] = name;
  return j.dump();
}

// The audit text of a stored project, or an empty text when it could not be read.
std::string stored_audit_text(db::Database& db, std::int64_t id) {
  auto stored = load_project(db, id);
  if (!stored) return {};
  return name_json(stored->name);
}

// Hands `run` the project's stored values, in the order of ?1 to ?10 of its insert and update.
template <class Run>
auto with_project_values(const Project& p, Run run) {
  return run(p.customer_id, p.name, p.description, models::as_str(p.status), p.budget_hours,
             p.budget_amount, p.hourly_rate, p.start_date, p.end_date, p.is_billable);
}

}  // namespace

std::optional<std::string> validate_project(const Project& p) {
  auto text = [](const Status& s) { return s.error().to_string(); };
  if (auto r = validation_service::require_non_empty(p.name, "Project name"); !r) return text(r);
  struct Figure {
    const std::optional<double>& value;
    std::string_view label;
  };
  const Figure figures[] = {{p.budget_hours, "Budget hours"},
                            {p.budget_amount, "Budget amount"},
                            {p.hourly_rate, "Hourly rate"}};
  for (const auto& f : figures)
    if (f.value && *f.value < 0)
      return AppError::validation(fmt::format("{} cannot be negative", f.label)).to_string();
  // Beyond the sign, each figure must be one the books can hold.
  if (p.budget_hours)
    if (auto r = money::check_quantity(*p.budget_hours, "Budget hours"); !r) return text(r);
  if (p.budget_amount)
    if (auto r = money::check_amount(*p.budget_amount, "Budget amount"); !r) return text(r);
  if (p.hourly_rate)
    if (auto r = money::check_pay_rate(*p.hourly_rate, "Hourly rate"); !r) return text(r);
  return std::nullopt;
}

Result<Project> load_project(db::Database& db, std::int64_t id) {
  static const std::string kProjectById =
      "WITH page AS MATERIALIZED (SELECT id FROM projects WHERE id = ?1" + project_rows_after_page();
  auto c = db.lock();
  return db::found_or(db::query_one(c, kProjectById, models::map_row<models::Project>, id),
                      AppError::not_found(fmt::format("Project {} not found", id)));
}

Result<std::vector<Project>> query_projects(db::Database& db, const ProjectFilter& f) {
  // The projects are chosen, ordered and paged first, so a page sums only its own projects' time.
  // The id breaks ties between equal names so that pages neither repeat nor skip a project.
  db::ParamQuery q{
      "WITH page AS MATERIALIZED (SELECT p.id FROM projects p "
      "LEFT JOIN customers c ON c.id = p.customer_id WHERE 1=1",
      {}};
  if (f.customer_id) q.add(" AND p.customer_id = ?", *f.customer_id);
  if (f.status) q.add(" AND p.status = ?", *f.status);
  if (f.search && !f.search->empty()) {
    // LIKE ignores ASCII case, as the screen's own filter does.
    if (auto added = db::add_search(
            q, " AND (p.name LIKE ? OR p.description LIKE ? OR " VQ_CUSTOMER_DISPLAY_NAME("c") " LIKE ?)", *f.search);
        !added)
      return fail(std::move(added.error()));
  }
  q.sql += " ORDER BY p.name, p.id";
  q.paging(f.page, f.per_page);
  q.sql += project_rows_after_page();

  auto c = db.lock();
  return db::query_all(c, q, models::map_row<models::Project>);
}

Result<std::int64_t> insert_project(db::Database& db, const Project& project) {
  auto c = db.lock();
  return with_project_values(project, [&](const auto&... values) {
    return db::insert(c,
                      "INSERT INTO projects (customer_id, name, description, status, budget_hours, "
                      "budget_amount, hourly_rate, start_date, end_date, is_billable) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                      values...);
  });
}

Status update_project_row(db::Database& db, const Project& project) {
  if (!project.id) return fail(AppError::validation(std::string(kIdRequired)));
  auto c = db.lock();
  return with_project_values(project, [&](const auto&... values) {
    return db::execute(
        c,
        "UPDATE projects SET customer_id = ?1, name = ?2, description = ?3, status = ?4, "
        "budget_hours = ?5, budget_amount = ?6, hourly_rate = ?7, start_date = ?8, end_date = ?9, "
        "is_billable = ?10, updated_at = datetime('now') WHERE id = ?11",
        values..., *project.id);
  });
}

Status delete_project_row(db::Database& db, std::int64_t id) {
  // One hold of the lock across the count and the delete, so no time can arrive between.
  auto c = db.lock();
  auto history = db::one_row(db::query_int64(
      c,
      "SELECT (SELECT COUNT(*) FROM time_entries WHERE project_id = ?1) "
      "+ (SELECT COUNT(*) FROM mileage_entries WHERE project_id = ?1) "
      "+ (SELECT COUNT(*) FROM payroll_wage_allocations WHERE project_id = ?1) "
      "+ (SELECT COUNT(*) FROM bills WHERE project_id = ?1) "
      "+ (SELECT COUNT(*) FROM active_timers WHERE project_id = ?1)",
      id));
  if (!history) return fail(history.error());
  if (*history > 0) return fail(AppError::validation(std::string(kHasHistory)));
  return db::execute(c, "DELETE FROM projects WHERE id = ?1", id);
}

Result<Project> create_project(db::Database& db, Project project) {
  if (auto refusal = validate_project(project)) return fail(AppError::other(std::move(*refusal)));
  return audit_service::create_audited(
      db, "projects", [&] { return insert_project(db, project); },
      [&](std::int64_t id) { return load_project(db, id); }, name_json(project.name));
}

Result<Project> update_project(db::Database& db, Project project) {
  if (auto refusal = validate_project(project)) return fail(AppError::other(std::move(*refusal)));
  if (!project.id) return fail(AppError::other(std::string(kIdRequired)));
  const std::int64_t id = *project.id;
  return audit_service::update_audited(
      db, "projects", id, [&] { return stored_audit_text(db, id); },
      [&]() -> Status {
        // An id without a row is refused whole: no change, so no audit row either.
        if (auto r = update_project_row(db, project); !r) return r;
        if (db.lock().changes() == 0)
          return fail(AppError::not_found(fmt::format("Project {} not found", id)));
        return {};
      },
      [&](std::int64_t) { return load_project(db, id); }, name_json(project.name));
}

Status delete_project(db::Database& db, std::int64_t id) {
  return audit_service::delete_audited(db, "projects", id, [&] { return stored_audit_text(db, id); },
                                       [&] { return delete_project_row(db, id); });
}

// --- staff ----------------------------------------------------------------------------------

namespace {
#define VQ_STAFF_COLUMNS                                                                  \
  "SELECT pe.*, e.first_name || ' ' || e.last_name AS employee_name, p.name AS project_name " \
  "FROM project_employees pe JOIN employees e ON e.id = pe.employee_id "                  \
  "JOIN projects p ON p.id = pe.project_id "
}  // namespace

Result<std::int64_t> upsert_project_employee(db::Database& db, const ProjectEmployee& a) {
  // RETURNING answers the pair's own row on both paths; the connection's last insert id would name
  // whatever was inserted before when the pair already had a row.
  auto c = db.lock();
  return db::one_row(db::query_int64(
      c,
      "INSERT INTO project_employees (project_id, employee_id, hourly_rate, is_active) "
      "VALUES (?1, ?2, ?3, 1) "
      "ON CONFLICT(project_id, employee_id) DO UPDATE SET hourly_rate = ?3, is_active = 1 "
      "RETURNING id",
      a.project_id, a.employee_id, a.hourly_rate));
}

Status deactivate_project_employee(db::Database& db, std::int64_t project_id,
                                   std::int64_t employee_id) {
  auto c = db.lock();
  return db::execute(
      c, "UPDATE project_employees SET is_active = 0 WHERE project_id = ?1 AND employee_id = ?2",
      project_id, employee_id);
}

Result<std::vector<ProjectEmployee>> query_employee_projects(db::Database& db,
                                                             std::int64_t employee_id) {
  auto c = db.lock();
  return db::query_all(c,
                       VQ_STAFF_COLUMNS
                       "WHERE pe.employee_id = ?1 AND pe.is_active = 1 AND p.status = 'active' "
                       "ORDER BY p.name",
                       models::map_row<models::ProjectEmployee>, employee_id);
}

Result<std::vector<ProjectEmployee>> query_project_employees(db::Database& db,
                                                             std::int64_t project_id) {
  auto c = db.lock();
  return db::query_all(c,
                       VQ_STAFF_COLUMNS
                       "WHERE pe.project_id = ?1 AND pe.is_active = 1 "
                       "ORDER BY e.first_name, e.last_name",
                       models::map_row<models::ProjectEmployee>, project_id);
}

}  // namespace velquorn::project_service
