/*
 * Stores, lists and totals rows of `time_entries`, and pairs the create, update and delete
 * operations with audit records. Create and update check the entry first, then hand audit_service
 * small functions that write the row and load it back; delete hands over the old audit text and
 * the row delete. The list and the totals build their SQL from one shared filter, so the same
 * filter covers the same entries in both. Loaded and listed entries share one SELECT that adds the
 * display names.
 */
#include "services/time/time_entry_service.h"

#include <fmt/format.h>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "models/sales/customer.h"
#include "services/security/audit_service.h"

namespace velquorn::time_entry_service {

// Has no WHERE, so callers append their own. The left joins keep an entry that has no project,
// customer or employee; the name from that join is then null. The customer is the entry's own, not
// its project's.
const std::string_view kTimeEntrySelect =
    "SELECT t.*, p.name AS project_name, " VQ_CUSTOMER_DISPLAY_NAME("c") " AS customer_name, "
    "e.first_name || ' ' || e.last_name AS employee_name FROM time_entries t "
    "LEFT JOIN projects p ON p.id = t.project_id LEFT JOIN customers c ON c.id = t.customer_id "
    "LEFT JOIN employees e ON e.id = t.employee_id";

namespace {

// The audit values: the minutes and the project, nothing else of the entry.
std::string audit_json(std::int32_t minutes, const std::optional<std::int64_t>& project_id) {
  json j = json::object();
  j["duration_minutes"] = minutes;
  j["project_id"] = project_id;
  return j.dump();
}

// A failed load gives empty text rather than an error, so the caller cannot tell a missing row
// from a failed read.
std::string stored_audit_text(db::Database& db, std::int64_t id) {
  auto stored = load_time_entry(db, id);
  if (!stored) return {};
  return audit_json(stored->duration_minutes, stored->project_id);
}

// Hands `run` the entry's stored values, in the order of ?1 to ?11 of its insert and update.
template <class Run>
auto with_entry_values(const TimeEntry& t, Run run) {
  // The statements bind by position: a column added here needs the same place in the insert and
  // the update, and the update's id must move on from ?12.
  return run(t.project_id, t.customer_id, t.employee_id, t.entry_date, t.start_time, t.end_time,
             t.duration_minutes, t.description, t.is_billable, t.is_billed, t.hourly_rate);
}

}  // namespace

// Appends to a statement that already has a WHERE and names the table `t`. An unset field adds no
// condition, while a flag set to false does: is_billed = false selects rows holding 0. Both date
// bounds are inclusive, so equal dates select a single day.
void time_entry_filter_clause(const TimeEntryFilter& f, db::ParamQuery& q) {
  auto flag = [](bool b) { return std::int64_t{b ? 1 : 0}; };
  if (f.project_id) q.add(" AND t.project_id = ?", *f.project_id);
  if (f.customer_id) q.add(" AND t.customer_id = ?", *f.customer_id);
  if (f.employee_id) q.add(" AND t.employee_id = ?", *f.employee_id);
  if (f.date_from) q.add(" AND t.entry_date >= ?", *f.date_from);
  if (f.date_to) q.add(" AND t.entry_date <= ?", *f.date_to);
  if (f.is_billable) q.add(" AND t.is_billable = ?", flag(*f.is_billable));
  if (f.is_billed) q.add(" AND t.is_billed = ?", flag(*f.is_billed));
}

Result<TimeEntry> load_time_entry(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::found_or(db::query_one(c, fmt::format("{} WHERE t.id = ?1", kTimeEntrySelect),
                                    models::map_row<models::TimeEntry>, id),
                      AppError::not_found(fmt::format("Time entry {} not found", id)));
}

Result<std::vector<TimeEntry>> query_time_entries(db::Database& db, const TimeEntryFilter& f) {
  // The page's ids are chosen first (on the date index, without reading the names), and only the
  // page's rows are then joined with their names.
  db::ParamQuery q{"SELECT t.id FROM time_entries t WHERE 1=1", {}};
  time_entry_filter_clause(f, q);
  q.sql += " ORDER BY t.entry_date DESC, t.id DESC";
  q.paging(f.page, f.per_page);
  // Comes after the order and paging, so that `page` holds just the ids of the wanted page. IN
  // carries no order over, hence the second ORDER BY; the id settles entries of the same date.
  q.read_page_rows(fmt::format("{} WHERE t.id IN (SELECT id FROM page) "
                               "ORDER BY t.entry_date DESC, t.id DESC",
                               kTimeEntrySelect));
  auto c = db.lock();
  return db::query_all(c, q, models::map_row<models::TimeEntry>);
}

Result<TimeEntryTotals> query_time_entry_totals(db::Database& db, const TimeEntryFilter& f) {
  // Dividing by 60.0 keeps part hours: 90 minutes at 40 give 1.5 * 40 = 60, where whole-number
  // division would give 40. An entry without a rate adds its minutes but no amount. SUM over no
  // rows is null, so the outer COALESCE turns it into 0. The filter's paging is not applied.
  db::ParamQuery q{
      "SELECT COUNT(*), COALESCE(SUM(t.duration_minutes), 0), "
      "COALESCE(SUM(t.duration_minutes / 60.0 * COALESCE(t.hourly_rate, 0)), 0) "
      "FROM time_entries t WHERE 1=1",
      {}};
  time_entry_filter_clause(f, q);
  auto c = db.lock();
  return db::one_row(db::query_one(c, q, models::map_row<TimeEntryTotals>));
}

// Zero minutes pass, and so does a missing rate.
std::optional<std::string> validate_time_entry(const TimeEntry& t) {
  if (t.duration_minutes < 0) return std::string(kNegativeDuration);
  if (t.hourly_rate && *t.hourly_rate < 0)
    return AppError::validation("Hourly rate cannot be negative").to_string();
  if (t.hourly_rate)
    if (auto r = money::check_pay_rate(*t.hourly_rate, "Hourly rate"); !r)
      return r.error().to_string();
  return std::nullopt;
}

Result<std::int64_t> insert_time_entry(db::Database& db, const TimeEntry& entry) {
  auto c = db.lock();
  return with_entry_values(entry, [&](const auto&... values) {
    return db::insert(
        c,
        "INSERT INTO time_entries (project_id, customer_id, employee_id, entry_date, start_time, "
        "end_time, duration_minutes, description, is_billable, is_billed, hourly_rate) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
        values...);
  });
}

// An id that matches no row still succeeds here; update_time_entry() detects that case from the
// change count.
Status update_time_entry_row(db::Database& db, const TimeEntry& entry) {
  if (!entry.id) return fail(AppError::validation(std::string(kIdRequired)));
  auto c = db.lock();
  return with_entry_values(entry, [&](const auto&... values) {
    return db::execute(
        c,
        "UPDATE time_entries SET project_id = ?1, customer_id = ?2, employee_id = ?3, "
        "entry_date = ?4, start_time = ?5, end_time = ?6, duration_minutes = ?7, "
        "description = ?8, is_billable = ?9, is_billed = ?10, hourly_rate = ?11, "
        "updated_at = datetime('now') WHERE id = ?12",
        values..., *entry.id);
  });
}

Status delete_time_entry_row(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::execute(c, "DELETE FROM time_entries WHERE id = ?1", id);
}

Result<TimeEntry> create_time_entry(db::Database& db, TimeEntry entry) {
  // The refusal is already the finished text for the user, so it travels as an Other error,
  // without a second prefix.
  if (auto refusal = validate_time_entry(entry)) return fail(AppError::other(std::move(*refusal)));
  return audit_service::create_audited(
      db, "time_entries", [&] { return insert_time_entry(db, entry); },
      [&](std::int64_t id) { return load_time_entry(db, id); },
      audit_json(entry.duration_minutes, entry.project_id));
}

Result<TimeEntry> update_time_entry(db::Database& db, TimeEntry entry) {
  if (auto refusal = validate_time_entry(entry)) return fail(AppError::other(std::move(*refusal)));
  if (!entry.id) return fail(AppError::other(std::string(kIdRequired)));
  const std::int64_t id = *entry.id;
  return audit_service::update_audited(
      db, "time_entries", id, [&] { return stored_audit_text(db, id); },
      [&]() -> Status {
        // An id without a row is refused whole: no change, so no audit row either.
        if (auto r = update_time_entry_row(db, entry); !r) return r;
        // Must directly follow the update, since the count belongs to the connection's latest
        // write. SQLite counts matched rows, so saving unchanged values still gives 1.
        if (db.lock().changes() == 0)
          return fail(AppError::not_found(fmt::format("Time entry {} not found", id)));
        return {};
      },
      [&](std::int64_t) { return load_time_entry(db, id); },
      audit_json(entry.duration_minutes, entry.project_id));
}

Status delete_time_entry(db::Database& db, std::int64_t id) {
  // The old values are readable only while the row exists; after the delete, stored_audit_text()
  // would return empty text.
  return audit_service::delete_audited(db, "time_entries", id,
                                       [&] { return stored_audit_text(db, id); },
                                       [&] { return delete_time_entry_row(db, id); });
}

}  // namespace velquorn::time_entry_service
