/*
 * Keeps the service items: looks them up by code or id, lists them, and writes their rows with or
 * without an audit entry. insert_service, update_service_row and delete_service_row touch just the
 * table and leave checking to the caller. create_service and update_service validate first and
 * then, like delete_service, pass those functions as callbacks to the audit service, which pairs
 * the change with its entry. A code is made up solely on insert, from the highest id, so the
 * number has to be read and used under one hold of the lock.
 */
#include "services/catalog/service_item_service.h"

#include <fmt/format.h>

#include <utility>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/list_search.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "models/json_io.h"
#include "models/row_read.h"
#include "services/company/validation_service.h"
#include "services/security/audit_service.h"

namespace velquorn::service_item_service {

namespace {

constexpr std::string_view kServiceByCode = "SELECT * FROM services WHERE code = ?1";
constexpr std::string_view kServiceById = "SELECT * FROM services WHERE id = ?1";

// The code of a service stored without one: "SVC-0042" for 42, "SVC-12345" for 12345.
std::string generated_service_code(std::int64_t number) { return fmt::format("SVC-{:04}", number); }

AppError not_found(std::int64_t id) {
  return AppError::not_found(fmt::format("Service {} not found", id));
}

}  // namespace

// Unlike load_service, this keeps a database failure apart from a code that is not there: the
// first is an error, the second an empty result.
Result<std::optional<Service>> find_service_by_code(db::Database& db, std::string_view code) {
  auto c = db.lock();
  return db::query_one(c, kServiceByCode, models::map_service_row, code);
}

Result<Service> load_service(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::found_or(db::query_one(c, kServiceById, models::map_service_row, id), not_found(id));
}

Result<std::int64_t> insert_service(db::Database& db, const Service& s) {
  // One hold of the lock from reading the highest id through the insert, so two services stored
  // without a code at the same time cannot be given the same one.
  auto c = db.lock();
  std::string code;
  // Just an absent or zero-length code is replaced; a code of spaces is stored as it is.
  if (s.code && !s.code->empty()) {
    code = *s.code;
  } else {
    // The highest id of 41 gives 42 and the code "SVC-0042"; an empty table gives 1 and
    // "SVC-0001". The 1 here also stands if the query fails. If the service with the highest id is
    // deleted, the next one made without a code gets that number again.
    std::int64_t next = 1;
    if (auto n = db::query_int64(c, "SELECT COALESCE(MAX(id), 0) + 1 FROM services"); n && *n)
      next = **n;
    code = generated_service_code(next);
  }
  if (auto r = db::execute(c, "INSERT INTO services (code, name, description, default_price, income_account_id, "
      "tax_rate_id, is_taxable, is_active) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)", code, s.name, s.description, s.default_price, s.income_account_id, s.tax_rate_id, s.is_taxable, s.is_active); !r) return fail(r.error());
  // Still under the lock taken at the top, so another insert through this lock cannot have
  // replaced the last row id.
  return c.last_insert_rowid();
}

// The sign is tested before check_amount, so a negative price gets the message about being
// negative.
Status validate_service_input(const Service& s) {
  if (auto r = validation_service::require_non_empty(s.name, "Service name"); !r) return r;
  if (s.default_price < 0)
    return fail(AppError::validation(fmt::format("{} cannot be negative", "Default price")));
  return money::check_amount(s.default_price, "Default price");
}

Status update_service_row(db::Database& db, const Service& s) {
  if (!s.id) return fail(AppError::validation("Service ID required"));
  auto c = db.lock();
  // Matching no row is not an error for an UPDATE, which is why update_service loads the service
  // before calling this.
  return db::execute(c, "UPDATE services SET "
      "code = ?1, name = ?2, description = ?3, default_price = ?4, "
      "income_account_id = ?5, tax_rate_id = ?6, is_taxable = ?7, "
      "is_active = ?8, updated_at = datetime('now') "
      "WHERE id = ?9", s.code, s.name, s.description, s.default_price, s.income_account_id, s.tax_rate_id, s.is_taxable, s.is_active, *s.id);
}

Status delete_service_row(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::execute(c, "DELETE FROM services WHERE id = ?1", id);
}

Result<std::vector<ServiceListRow>> query_services(db::Database& db, const ServiceFilter& f) {
  // Selects just these seven columns for ServiceListRow, not the whole row that the single
  // look-ups read. The condition that is always true lets each filter add its AND.
  db::ParamQuery q{
      "SELECT id, code, name, description, default_price, is_active, is_taxable FROM services WHERE 1=1", {}};
  if (f.search) {
    if (auto added = db::add_search(q, " AND (name LIKE ? OR code LIKE ? OR description LIKE ?)", *f.search); !added)
      return fail(std::move(added.error()));
  }
  // Without this filter active and inactive services are listed together.
  if (f.is_active) q.add(" AND is_active = ?", std::int64_t{*f.is_active ? 1 : 0});
  q.sql += " ORDER BY name COLLATE NATURALSORT";
  // Paging has to follow the ORDER BY added above, and it is that order which keeps the pages from
  // overlapping.
  q.paging(f.page, f.per_page);

  auto c = db.lock();
  return db::query_all(c, q, models::map_row<ServiceListRow>);
}

std::string service_audit_json(const std::optional<std::string>& code, std::string_view name) {
  json j = json::object();
  j["code"] = code;
  j["name"] = name;
  // The replace handler turns invalid UTF-8 into the replacement character, where the default one
  // would throw.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {
// The audit text of the stored row, or an empty text when it could not be read.
std::string stored_audit_text(db::Database& db, std::int64_t id) {
  auto stored = load_service(db, id);
  if (!stored) return {};
  return service_audit_json(stored->code, stored->name);
}
}  // namespace

Result<Service> create_service(db::Database& db, Service service) {
  if (auto r = validate_service_input(service); !r) return fail(r.error());
  // The code as the page sent it, not the generated one: the entry records what was asked for.
  return audit_service::create_audited(
      db, "services", [&] { return insert_service(db, service); },
      [&](std::int64_t id) { return load_service(db, id); },
      service_audit_json(service.code, service.name));
}

// The old audit text comes from the stored row and the new one from the service as sent, so an
// absent code is logged as null, which is also what the row then holds.
Result<Service> update_service(db::Database& db, Service service) {
  if (auto r = validate_service_input(service); !r) return fail(r.error());
  if (!service.id) return fail(AppError::other("Service ID required"));
  const std::int64_t id = *service.id;
  return audit_service::update_audited(
      db, "services", id, [&] { return stored_audit_text(db, id); },
      [&]() -> Status {
        // An id that no service has is refused before its audit entry is written.
        if (auto stored = load_service(db, id); !stored) return fail(std::move(stored.error()));
        return update_service_row(db, service);
      },
      [&](std::int64_t) { return load_service(db, id); },
      service_audit_json(service.code, service.name));
}

// For an id on no row the old text is empty and the DELETE succeeds without removing anything. A
// failed DELETE is returned through the second callback.
Status delete_service(db::Database& db, std::int64_t id) {
  return audit_service::delete_audited(db, "services", id, [&] { return stored_audit_text(db, id); },
                                       [&] { return delete_service_row(db, id); });
}

}  // namespace velquorn::service_item_service
