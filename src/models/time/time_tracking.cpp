#include "models/time/time_tracking.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

// --- projects -------------------------------------------------------------------------------

std::string_view as_str(ProjectStatus s) { return word_of(s, kProjectStatusWords); }

ProjectStatus parse_project_status(std::string_view stored) {
  return match_word(stored, kProjectStatusWords, ProjectStatus::Active);
}

void to_json(json& j, ProjectStatus s) { j = as_str(s); }

Status read_input(const json& j, ProjectStatus& out) {
  return read_word_strict(j, kProjectStatusWords, out);
}
VQ_JSON_FROM_INPUT(ProjectStatus)

Result<Project> map_project_row(const db::Statement& st) {
  using namespace rows;
  Project p;
  std::string status;
  VQ_READ(p.id, int64(st, "id"));
  VQ_READ(p.customer_id, opt_int64(st, "customer_id"));
  VQ_READ(p.name, text(st, "name"));
  VQ_READ(p.description, opt_text(st, "description"));
  VQ_READ(status, text(st, "status"));
  p.status = parse_project_status(status);
  VQ_READ(p.budget_hours, opt_amount(st, "budget_hours"));
  VQ_READ(p.budget_amount, opt_amount(st, "budget_amount"));
  VQ_READ(p.hourly_rate, opt_amount(st, "hourly_rate"));
  VQ_READ(p.start_date, opt_text(st, "start_date"));
  VQ_READ(p.end_date, opt_text(st, "end_date"));
  VQ_READ(p.is_billable, flag64_exact(st, "is_billable"));
  VQ_READ(p.customer_name, opt_text(st, "customer_name"));
  VQ_READ(p.total_hours, opt_amount(st, "total_hours"));
  VQ_READ(p.total_amount, opt_amount(st, "total_amount"));
  VQ_READ(p.created_at, opt_text(st, "created_at"));
  VQ_READ(p.updated_at, opt_text(st, "updated_at"));
  VQ_READ(p.row_version, int64(st, "row_version"));
  return p;
}

void to_json(json& nlohmann_json_j, const Project& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, customer_id, name, description, status, budget_hours, budget_amount, hourly_rate,
              start_date, end_date, is_billable, customer_name, total_hours, total_amount,
              created_at, updated_at, row_version)
}

Status read_input(const json& j, Project& p) {
  return FieldReader(j)
      .optional("id", p.id)
      .optional("customer_id", p.customer_id)
      .required("name", p.name)
      .optional("description", p.description)
      .defaulted("status", p.status, ProjectStatus::Active)
      .optional("budget_hours", p.budget_hours)
      .optional("budget_amount", p.budget_amount)
      .optional("hourly_rate", p.hourly_rate)
      .optional("start_date", p.start_date)
      .optional("end_date", p.end_date)
      .defaulted("is_billable", p.is_billable, true)
      .optional("customer_name", p.customer_name)
      .optional("total_hours", p.total_hours)
      .optional("total_amount", p.total_amount)
      .optional("created_at", p.created_at)
      .optional("updated_at", p.updated_at)
      .status();
}
VQ_JSON_FROM_INPUT(Project)

Status read_input(const json& j, ProjectFilter& f) {
  return FieldReader(j)
      .optional("customer_id", f.customer_id)
      .optional("status", f.status)
      .optional("search", f.search)
      .optional("page", f.page)
      .optional("per_page", f.per_page)
      .status();
}
VQ_JSON_FROM_INPUT(ProjectFilter)

Result<ProjectEmployee> map_project_employee_row(const db::Statement& st) {
  using namespace rows;
  ProjectEmployee pe;
  VQ_READ(pe.id, int64(st, "id"));
  VQ_READ(pe.project_id, int64(st, "project_id"));
  VQ_READ(pe.employee_id, int64(st, "employee_id"));
  VQ_READ(pe.hourly_rate, opt_amount(st, "hourly_rate"));
  VQ_READ(pe.is_active, flag64_exact(st, "is_active"));
  VQ_READ(pe.assigned_at, opt_text(st, "assigned_at"));
  VQ_READ(pe.employee_name, opt_text(st, "employee_name"));
  VQ_READ(pe.project_name, opt_text(st, "project_name"));
  return pe;
}

void to_json(json& nlohmann_json_j, const ProjectEmployee& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, project_id, employee_id, hourly_rate, is_active, assigned_at, employee_name,
              project_name)
}

Status read_input(const json& j, ProjectEmployee& pe) {
  return FieldReader(j)
      .optional("id", pe.id)
      .required("project_id", pe.project_id)
      .required("employee_id", pe.employee_id)
      .optional("hourly_rate", pe.hourly_rate)
      .defaulted("is_active", pe.is_active, true)
      .optional("assigned_at", pe.assigned_at)
      .optional("employee_name", pe.employee_name)
      .optional("project_name", pe.project_name)
      .status();
}
VQ_JSON_FROM_INPUT(ProjectEmployee)

// --- time entries ---------------------------------------------------------------------------

Result<TimeEntry> map_time_entry_row(const db::Statement& st) {
  using namespace rows;
  TimeEntry t;
  VQ_READ(t.id, int64(st, "id"));
  VQ_READ(t.project_id, opt_int64(st, "project_id"));
  VQ_READ(t.customer_id, opt_int64(st, "customer_id"));
  VQ_READ(t.employee_id, opt_int64(st, "employee_id"));
  VQ_READ(t.entry_date, text(st, "entry_date"));
  VQ_READ(t.start_time, opt_text(st, "start_time"));
  VQ_READ(t.end_time, opt_text(st, "end_time"));
  VQ_READ(t.duration_minutes, int32(st, "duration_minutes"));
  VQ_READ(t.description, opt_text(st, "description"));
  VQ_READ(t.is_billable, flag64_exact(st, "is_billable"));
  VQ_READ(t.is_billed, flag64_exact(st, "is_billed"));
  VQ_READ(t.hourly_rate, opt_amount(st, "hourly_rate"));
  VQ_READ(t.invoice_id, opt_int64(st, "invoice_id"));
  VQ_READ(t.invoice_line_item_id, opt_int64(st, "invoice_line_item_id"));
  VQ_READ(t.project_name, opt_text(st, "project_name"));
  VQ_READ(t.customer_name, opt_text(st, "customer_name"));
  VQ_READ(t.employee_name, opt_text(st, "employee_name"));
  VQ_READ(t.created_at, opt_text(st, "created_at"));
  VQ_READ(t.updated_at, opt_text(st, "updated_at"));
  return t;
}

void to_json(json& nlohmann_json_j, const TimeEntry& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, project_id, customer_id, employee_id, entry_date, start_time, end_time,
              duration_minutes, description, is_billable, is_billed, hourly_rate, invoice_id,
              invoice_line_item_id, project_name, customer_name, employee_name, created_at,
              updated_at)
}

Status read_input(const json& j, TimeEntry& t) {
  return FieldReader(j)
      .optional("id", t.id)
      .optional("project_id", t.project_id)
      .optional("customer_id", t.customer_id)
      .optional("employee_id", t.employee_id)
      .required("entry_date", t.entry_date)
      .optional("start_time", t.start_time)
      .optional("end_time", t.end_time)
      .required("duration_minutes", t.duration_minutes)
      .optional("description", t.description)
      .defaulted("is_billable", t.is_billable, true)
      .defaulted("is_billed", t.is_billed, false)
      .optional("hourly_rate", t.hourly_rate)
      .optional("invoice_id", t.invoice_id)
      .optional("invoice_line_item_id", t.invoice_line_item_id)
      .optional("project_name", t.project_name)
      .optional("customer_name", t.customer_name)
      .optional("employee_name", t.employee_name)
      .optional("created_at", t.created_at)
      .optional("updated_at", t.updated_at)
      .status();
}
VQ_JSON_FROM_INPUT(TimeEntry)

Status read_input(const json& j, TimeEntryFilter& f) {
  return FieldReader(j)
      .optional("project_id", f.project_id)
      .optional("customer_id", f.customer_id)
      .optional("employee_id", f.employee_id)
      .optional("date_from", f.date_from)
      .optional("date_to", f.date_to)
      .optional("is_billable", f.is_billable)
      .optional("is_billed", f.is_billed)
      .optional("page", f.page)
      .optional("per_page", f.per_page)
      .status();
}
VQ_JSON_FROM_INPUT(TimeEntryFilter)

void to_json(json& nlohmann_json_j, const TimeEntryTotals& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(count, total_minutes, total_amount)
}

// --- timers ---------------------------------------------------------------------------------

std::string_view as_str(TimerStatus s) { return word_of(s, kTimerStatusWords); }

TimerStatus parse_timer_status(std::string_view stored) {
  return stored == "paused" ? TimerStatus::Paused : TimerStatus::Running;
}

void to_json(json& j, TimerStatus s) { j = as_str(s); }

Status read_input(const json& j, TimerStatus& out) {
  return read_word_strict(j, kTimerStatusWords, out);
}
VQ_JSON_FROM_INPUT(TimerStatus)

Result<ActiveTimer> map_active_timer_row(const db::Statement& st) {
  using namespace rows;
  ActiveTimer t;
  std::string status;
  VQ_READ(t.id, int64(st, "id"));
  VQ_READ(t.project_id, opt_int64(st, "project_id"));
  VQ_READ(t.employee_id, opt_int64(st, "employee_id"));
  VQ_READ(t.description, opt_text(st, "description"));
  VQ_READ(status, text_or(st, "status", "running"));
  t.status = parse_timer_status(status);
  VQ_READ(t.started_at, text(st, "started_at"));
  VQ_READ(t.paused_at, opt_text(st, "paused_at"));
  std::optional<std::int64_t> paused_seconds;
  VQ_READ(paused_seconds, opt_int64(st, "total_paused_seconds"));
  t.total_paused_seconds = paused_seconds.value_or(0);
  VQ_READ(t.is_billable, flag64_exact(st, "is_billable"));
  VQ_READ(t.created_at, opt_text(st, "created_at"));
  if (st.column_index("project_name")) VQ_READ(t.project_name, opt_text(st, "project_name"));
  if (st.column_index("employee_name")) VQ_READ(t.employee_name, opt_text(st, "employee_name"));
  return t;
}

void to_json(json& nlohmann_json_j, const ActiveTimer& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, project_id, employee_id, description, status, started_at, paused_at,
              total_paused_seconds, is_billable, created_at, project_name, employee_name,
              elapsed_seconds)
}

Status read_input(const json& j, ActiveTimer& t) {
  return FieldReader(j)
      .optional("id", t.id)
      .optional("project_id", t.project_id)
      .optional("employee_id", t.employee_id)
      .optional("description", t.description)
      .defaulted("status", t.status, TimerStatus::Running)
      .required("started_at", t.started_at)
      .optional("paused_at", t.paused_at)
      .defaulted("total_paused_seconds", t.total_paused_seconds, std::int64_t{0})
      .defaulted("is_billable", t.is_billable, true)
      .optional("created_at", t.created_at)
      .optional("project_name", t.project_name)
      .optional("employee_name", t.employee_name)
      .optional("elapsed_seconds", t.elapsed_seconds)
      .status();
}
VQ_JSON_FROM_INPUT(ActiveTimer)

}  // namespace velquorn::models
