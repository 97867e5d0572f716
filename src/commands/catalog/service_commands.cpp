#include "commands/catalog/service_commands.h"

#include "app/command_table.h"
#include "commands/record_check.h"
#include "db/database.h"

namespace velquorn {

namespace service_commands {

namespace svc = service_item_service;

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
  return svc::create_service(db, std::move(service));
}

Result<models::Service> update_service(db::Database& db, models::Service service) {
  return svc::update_service(db, std::move(service));
}

Status delete_service(db::Database& db, std::int64_t id) {
  return svc::delete_service(db, id);
}

// The item's own field checks, as the host runs them before leases and versions.
std::optional<CheckRefusal> check_service_args(const json& args) {
  return app::check_record<models::Service>(args, "service", &service_item_service::validate_service_input);
}

}  // namespace service_commands

void register_service_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::Effect;
  using app::state;
  namespace sc = service_commands;
  const auto db = state<db::Database>("db");

  constexpr app::Contract reads{Area::books, Effect::read};
  constexpr app::Contract writes{Area::books, Effect::write};
  table.add("get_services", reads.renamed("list_services").record("ServiceListArgs"), CommandKind::Async,
            &sc::get_services, db, app::dflt<service_item_service::ServiceFilter>("filter"));
  table.add("get_service", reads.record("IdArgs"), CommandKind::Async, &sc::get_service, db,
            arg<std::int64_t>("id"));
  table.add("get_service_by_code", reads.record("ServiceCodeArgs"), CommandKind::Async,
            &sc::get_service_by_code, db, arg<std::string>("code"));
  table.add("create_service",
            writes.record("ServiceArgs")
                .writes({.table = "services", .finish = Finish::create, .check = &sc::check_service_args}),
            CommandKind::Async, &sc::create_service, db, arg<models::Service>("service"));
  table.add("update_service",
            writes.record("ServiceArgs")
                .writes({.table = "services",
                         .finish = Finish::update,
                         .id_path = "service.id",
                         .missing_id = {"invalid_args", "Service ID required"},
                         .lease = true,
                         .version = true,
                         .check = &sc::check_service_args}),
            CommandKind::Async, &sc::update_service, db, arg<models::Service>("service"));
  table.add("delete_service",
            writes.record("IdArgs").writes({.table = "services", .finish = Finish::write, .id_path = "id", .lease = true}),
            CommandKind::Async, &sc::delete_service, db, arg<std::int64_t>("id"));
}

}  // namespace velquorn
