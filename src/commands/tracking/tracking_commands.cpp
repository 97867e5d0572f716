#include "commands/tracking/tracking_commands.h"

#include "app/command_table.h"
#include "db/database.h"

namespace velquorn {

namespace tracking_commands {

Result<std::vector<tracking_service::ClassListRow>> get_classes(db::Database& db,
                                                                tracking_service::ClassFilter filter) {
  return tracking_service::query_classes(db, filter);
}

Result<std::vector<tracking_service::LocationListRow>> get_locations(
    db::Database& db, tracking_service::LocationFilter filter) {
  return tracking_service::list_locations(db, filter);
}

Result<tracking_service::Class> get_class(db::Database& db, std::int64_t id) {
  return tracking_service::load_class(db, id);
}

Result<std::int64_t> create_class(db::Database& db, tracking_service::Class c) {
  return tracking_service::create_class(db, c);
}

Status update_class(db::Database& db, tracking_service::Class c) { return tracking_service::update_class(db, c); }

Status delete_class(db::Database& db, std::int64_t id) { return tracking_service::delete_class(db, id); }

Result<tracking_service::Location> get_location(db::Database& db, std::int64_t id) {
  return tracking_service::load_location(db, id);
}

Result<std::int64_t> create_location(db::Database& db, tracking_service::Location l) {
  return tracking_service::create_location(db, l);
}

Status update_location(db::Database& db, tracking_service::Location l) {
  return tracking_service::update_location(db, l);
}

Status delete_location(db::Database& db, std::int64_t id) { return tracking_service::delete_location(db, id); }

}  // namespace tracking_commands

void register_tracking_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::Effect;
  using app::state;
  namespace tc = tracking_commands;
  const auto db = state<db::Database>("db");
  // Every document form and report names classes and locations, so they belong to no one area.
  table.add("get_classes",
            app::Contract{Area::none, Effect::read}.any(),
            CommandKind::Sync, &tc::get_classes, db,
            arg<tracking_service::ClassFilter>("filter"));
  table.add("get_locations",
            app::Contract{Area::none, Effect::read}.any(),
            CommandKind::Sync, &tc::get_locations, db,
            arg<tracking_service::LocationFilter>("filter"));
  table.add("get_class", app::Contract{Area::none, Effect::read}.any().record("IdArgs"), CommandKind::Sync,
            &tc::get_class, db, arg<std::int64_t>("id"));
  table.add("get_location", app::Contract{Area::none, Effect::read}.any().record("IdArgs"), CommandKind::Sync,
            &tc::get_location, db, arg<std::int64_t>("id"));
  // Setting the tags up is bookkeeping. They are no one's to hold.
  const app::Contract writes{Area::books, Effect::write};
  table.add("create_class", writes.record("ClassArgs").writes({.table = "classes", .finish = Finish::create}),
            CommandKind::Sync, &tc::create_class, db, arg<tracking_service::Class>("class"));
  table.add("update_class",
            writes.record("ClassArgs")
                .writes({.table = "classes",
                         .finish = Finish::update,
                         .id_path = "class.id",
                         .missing_id = {"validation", "Validation error: Class ID required"}}),
            CommandKind::Sync, &tc::update_class, db, arg<tracking_service::Class>("class"));
  table.add("delete_class", writes.record("IdArgs").writes({.table = "classes", .finish = Finish::write, .id_path = "id"}),
            CommandKind::Sync, &tc::delete_class, db, arg<std::int64_t>("id"));
  table.add("create_location",
            writes.record("LocationArgs").writes({.table = "locations", .finish = Finish::create}),
            CommandKind::Sync, &tc::create_location, db, arg<tracking_service::Location>("location"));
  table.add("update_location",
            writes.record("LocationArgs")
                .writes({.table = "locations",
                         .finish = Finish::update,
                         .id_path = "location.id",
                         .missing_id = {"validation", "Validation error: Location ID required"}}),
            CommandKind::Sync, &tc::update_location, db, arg<tracking_service::Location>("location"));
  table.add("delete_location",
            writes.record("IdArgs").writes({.table = "locations", .finish = Finish::write, .id_path = "id"}),
            CommandKind::Sync, &tc::delete_location, db, arg<std::int64_t>("id"));
}

}  // namespace velquorn
