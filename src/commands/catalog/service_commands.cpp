#include "commands/catalog/service_commands.h"

#include "app/command_table.h"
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

}  // namespace service_commands

void register_service_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::Effect;
  using app::state;
  namespace sc = service_commands;
  const auto db = state<db::Database>("db");

  table.add("get_services",
            app::Contract{Area::books, Effect::read}.renamed("list_services"),
            CommandKind::Async, &sc::get_services, db,
            arg<service_item_service::ServiceFilter>("filter"));
  table.add("get_service", {Area::books, Effect::read}, CommandKind::Async, &sc::get_service, db,
            arg<std::int64_t>("id"));
  table.add("get_service_by_code", {Area::books, Effect::read}, CommandKind::Async,
            &sc::get_service_by_code, db, arg<std::string>("code"));
  table.add("create_service", {Area::books, Effect::write}, CommandKind::Async, &sc::create_service,
            db, arg<models::Service>("service"));
  table.add("update_service", {Area::books, Effect::write}, CommandKind::Async, &sc::update_service,
            db, arg<models::Service>("service"));
  table.add("delete_service", {Area::books, Effect::write}, CommandKind::Async, &sc::delete_service,
            db, arg<std::int64_t>("id"));
}

}  // namespace velquorn
