#pragma once
// The class and location commands: the class list with each class's place in the tree, the
// location list, and reading, creating, saving and deleting one class or location.
#include <cstdint>
#include <vector>

#include "common/error.h"
#include "services/tracking/tracking_service.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_tracking_commands(app::CommandTable& table);

namespace tracking_commands {

Result<std::vector<tracking_service::ClassListRow>> get_classes(db::Database& db,
                                                                tracking_service::ClassFilter filter);
Result<std::vector<tracking_service::LocationListRow>> get_locations(
    db::Database& db, tracking_service::LocationFilter filter);

Result<tracking_service::Class> get_class(db::Database& db, std::int64_t id);
Result<std::int64_t> create_class(db::Database& db, tracking_service::Class c);
Status update_class(db::Database& db, tracking_service::Class c);
Status delete_class(db::Database& db, std::int64_t id);

Result<tracking_service::Location> get_location(db::Database& db, std::int64_t id);
Result<std::int64_t> create_location(db::Database& db, tracking_service::Location l);
Status update_location(db::Database& db, tracking_service::Location l);
Status delete_location(db::Database& db, std::int64_t id);

}  // namespace tracking_commands
}  // namespace velquorn
