/*
 * Hands class and location list requests, with the caller's filter, to the tracking service and
 * returns its rows or its error unchanged.
 */
#include "commands/company/tracking_commands.h"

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

}  // namespace tracking_commands

void register_tracking_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::Effect;
  using app::state;
  namespace tc = tracking_commands;
  // One database binding serves both entries. It fills the first parameter of each function, so
  // the filter is all that a caller sends.
  const auto db = state<db::Database>("db");
  // Every document form and report names classes and locations, so they belong to no one area.
  table.add("get_classes", {Area::none, Effect::read}, CommandKind::Sync, &tc::get_classes, db,
            arg<tracking_service::ClassFilter>("filter"));
  // The argument is called "filter" in both entries, but the types differ: a LocationFilter here,
  // a ClassFilter above.
  table.add("get_locations", {Area::none, Effect::read}, CommandKind::Sync, &tc::get_locations, db,
            arg<tracking_service::LocationFilter>("filter"));
}

}  // namespace velquorn
