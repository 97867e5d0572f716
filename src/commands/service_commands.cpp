/*
 * Lists, finds and edits services through the service item service and records each successful
 * edit in the audit log. A create or update validates first, writes the row, logs the change and
 * then reloads the row for its answer. The log's own result is dropped, so an edit that was stored
 * is not reported as failed because its audit entry could not be written.
 */
#include "commands/service_commands.h"

#include "app/command_table.h"
#include "db/database.h"
#include "services/audit_service.h"

namespace velquorn {

namespace service_commands {

namespace svc = service_item_service;

namespace {

// The audit text of the stored row, or an empty text when it could not be read.
std::string stored_audit_text(const Result<models::Service>& stored) {
  // A failed load holds no row to read, so the check must precede the dereference.
  if (!stored) return {};
  return svc::service_audit_json(stored->code, stored->name);
}

}  // namespace

Result<std::vector<svc::ServiceListRow>> get_services(db::Database& db, svc::ServiceFilter filter) {
  return svc::query_services(db, filter);
}

Result<models::Service> get_service(db::Database& db, std::int64_t id) {
  return svc::load_service(db, id);
}

Result<std::optional<models::Service>> get_service_by_code(db::Database& db, std::string code) {
  return svc::find_service_by_code(db, code);
}

Result<models::Service> create_service(db::Database& db, models::Service service) {
  // Validation comes before the insert, so refused input leaves neither a row nor an audit entry.
  if (auto r = svc::validate_service_input(service); !r) return fail(r.error());
  auto id = svc::insert_service(db, service);
  if (!id) return fail(id.error());
  // The code as the page sent it, not the generated one: the entry records what was asked for.
  (void)audit_service::log_change(db, "services", *id, "INSERT", std::nullopt,
                                  svc::service_audit_json(service.code, service.name));
  // Reloading answers with the row as stored, including a generated code that the input does not
  // contain.
  return svc::load_service(db, *id);
}

Result<models::Service> update_service(db::Database& db, models::Service service) {
  if (auto r = svc::validate_service_input(service); !r) return fail(r.error());
  // The id is optional in the model, so it has to be checked before the dereference below.
  if (!service.id) return fail(AppError::other("Service ID required"));
  const std::int64_t id = *service.id;
  // The old row must be read before the update overwrites it. A failed read does not stop the
  // update; it only leaves the entry's old text empty.
  const auto before = svc::load_service(db, id);
  if (auto r = svc::update_service_row(db, service); !r) return fail(r.error());
  (void)audit_service::log_change(db, "services", id, "UPDATE", stored_audit_text(before),
                                  svc::service_audit_json(service.code, service.name));
  return svc::load_service(db, id);
}

Status delete_service(db::Database& db, std::int64_t id) {
  // Read first, because after the delete there is no code or name left to log. If the delete
  // fails, the function returns before anything is logged.
  const auto before = svc::load_service(db, id);
  if (auto r = svc::delete_service_row(db, id); !r) return r;
  (void)audit_service::log_change(db, "services", id, "DELETE", stored_audit_text(before),
                                  std::nullopt);
  return {};
}

}  // namespace service_commands

// These entries are added without a contract; the name is followed directly by the command kind.
void register_service_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::state;
  namespace sc = service_commands;
  const auto db = state<db::Database>("db");

  table.add("get_services", CommandKind::Async, &sc::get_services, db,
            arg<service_item_service::ServiceFilter>("filter"));
  table.add("get_service", CommandKind::Async, &sc::get_service, db, arg<std::int64_t>("id"));
  table.add("get_service_by_code", CommandKind::Async, &sc::get_service_by_code, db,
            arg<std::string>("code"));
  table.add("create_service", CommandKind::Async, &sc::create_service, db,
            arg<models::Service>("service"));
  table.add("update_service", CommandKind::Async, &sc::update_service, db,
            arg<models::Service>("service"));
  table.add("delete_service", CommandKind::Async, &sc::delete_service, db, arg<std::int64_t>("id"));
}

}  // namespace velquorn
