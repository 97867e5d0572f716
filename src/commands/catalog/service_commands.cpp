/*
 * Registers the service item commands and binds each one directly to the service item functions.
 * Reads carry only a record of their arguments, while the writes also declare the table they touch
 * and the guards that apply before they run. Creating and updating go through the same field
 * check.
 */
#include "commands/catalog/service_commands.h"

#include "app/command_table.h"
#include "commands/record_check.h"
#include "commands/registering.h"
#include "db/database.h"

namespace velquorn {

namespace service_commands {

namespace svc = service_item_service;

// The item's own field checks, as the host runs them before leases and versions.
constexpr auto check_service_args =
    &app::record_check<models::Service, "service", &service_item_service::validate_service_input>;

}  // namespace service_commands

void register_service_commands(app::CommandTable& table) {
  using namespace registering;
  namespace sc = service_commands;
  const auto db = state<db::Database>("db");

  // Shared bases for the contracts below; being constant, they are not altered by the calls
  // chained onto them.
  constexpr app::Contract reads{Area::books, Effect::read};
  constexpr app::Contract writes{Area::books, Effect::write};
  table.add("get_services", reads.renamed("list_services").record("ServiceListArgs"), CommandKind::Async,
            &service_item_service::query_services, db,
            app::dflt<service_item_service::ServiceFilter>("filter"));
  table.add("get_service", reads.record("IdArgs"), CommandKind::Async, &service_item_service::load_service,
            db,
            arg<std::int64_t>("id"));
  // Looks the item up by its code, a string, where the command above takes the numeric id.
  table.add("get_service_by_code", reads.record("ServiceCodeArgs"), CommandKind::Async,
            &service_item_service::find_service_by_code, db, arg<std::string>("code"));
  // The field check is the only guard: there is no stored item yet to lease or to compare versions
  // with.
  table.add("create_service",
            writes.record("ServiceArgs")
                .writes({.table = "services", .finish = Finish::create, .check = sc::check_service_args}),
            CommandKind::Async, &service_item_service::create_service, db, arg<models::Service>("service"));
  // The id is read from inside the record, at "service.id", so the argument must keep the name
  // "service". Without an id the reply is invalid_args with "Service ID required".
  table.add("update_service",
            writes.record("ServiceArgs")
                .writes({.table = "services",
                         .finish = Finish::update,
                         .id_path = "service.id",
                         .missing_id = {"invalid_args", "Service ID required"},
                         .lease = true,
                         .version = true,
                         .check = sc::check_service_args}),
            CommandKind::Async, &service_item_service::update_service, db, arg<models::Service>("service"));
  // The id is a top-level argument here, hence the plain "id" path. The lease still applies, but
  // no version is asked for, as only the id is sent.
  table.add("delete_service",
            writes.record("IdArgs").writes({.table = "services", .finish = Finish::write, .id_path = "id", .lease = true}),
            CommandKind::Async, &service_item_service::delete_service, db, arg<std::int64_t>("id"));
}

}  // namespace velquorn
