/*
 * Binds the class and location command names to the tracking service's functions, each row joining
 * a contract, a command kind, a function and the sources of its arguments. No logic runs here
 * beyond filling the table: the database comes from shared state and the rest from the call's
 * named arguments. Reads are declared under no area, while creating, updating and deleting share
 * one contract for the books area.
 */
#include "commands/tracking/tracking_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"
#include "services/tracking/tracking_service.h"

namespace velquorn {

void register_tracking_commands(app::CommandTable& table) {
  using namespace registering;
  namespace ts = tracking_service;
  // This one binding is passed to every row below, ahead of the call's own arguments, in the order
  // the service functions take their parameters.
  const auto db = state<db::Database>("db");
  // Every document form and report names classes and locations, so they belong to no one area.
  // Clients older than the filter send none, or null: a host lists them all.
  table.add("get_classes",
            app::Contract{Area::none, Effect::read}.any().record("ClassListArgs").empty_when_null("filter"),
            CommandKind::Sync, &ts::query_classes, db, arg<ts::ClassFilter>("filter"));
  table.add("get_locations",
            app::Contract{Area::none, Effect::read}.any().record("LocationListArgs").empty_when_null("filter"),
            CommandKind::Sync, &ts::list_locations, db, arg<ts::LocationFilter>("filter"));
  table.add("get_class", app::Contract{Area::none, Effect::read}.any().record("IdArgs"), CommandKind::Sync,
            &ts::load_class, db, arg<std::int64_t>("id"));
  table.add("get_location", app::Contract{Area::none, Effect::read}.any().record("IdArgs"), CommandKind::Sync,
            &ts::load_location, db, arg<std::int64_t>("id"));
  // Setting the tags up is bookkeeping. They are no one's to hold.
  const app::Contract writes{Area::books, Effect::write};
  // The shared contract is const, so each chain starts again from Area::books and Effect::write,
  // and nothing added for one command carries over to the next. A create row gives no id_path,
  // unlike the update and delete rows.
  table.add("create_class", writes.record("ClassArgs").writes({.table = "classes", .finish = Finish::create}),
            CommandKind::Sync, &ts::create_class, db, arg<ts::Class>("class"));
  // The id sits inside the record here, hence the path "class.id". The missing_id pair holds the
  // error kind and the message for a class sent without one.
  table.add("update_class",
            writes.record("ClassArgs")
                .writes({.table = "classes",
                         .finish = Finish::update,
                         .id_path = "class.id",
                         .missing_id = {"validation", "Validation error: Class ID required"}}),
            CommandKind::Sync, &ts::update_class, db, arg<ts::Class>("class"));
  // A delete receives the bare id rather than a record, so its path is "id" and not "class.id".
  table.add("delete_class", writes.record("IdArgs").writes({.table = "classes", .finish = Finish::write, .id_path = "id"}),
            CommandKind::Sync, &ts::delete_class, db, arg<std::int64_t>("id"));
  table.add("create_location",
            writes.record("LocationArgs").writes({.table = "locations", .finish = Finish::create}),
            CommandKind::Sync, &ts::create_location, db, arg<ts::Location>("location"));
  table.add("update_location",
            writes.record("LocationArgs")
                .writes({.table = "locations",
                         .finish = Finish::update,
                         .id_path = "location.id",
                         .missing_id = {"validation", "Validation error: Location ID required"}}),
            CommandKind::Sync, &ts::update_location, db, arg<ts::Location>("location"));
  table.add("delete_location",
            writes.record("IdArgs").writes({.table = "locations", .finish = Finish::write, .id_path = "id"}),
            CommandKind::Sync, &ts::delete_location, db, arg<std::int64_t>("id"));
}

}  // namespace velquorn
