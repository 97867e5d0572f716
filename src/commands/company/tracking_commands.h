#pragma once
// The class and location commands: the class list with each class's place in the tree, and the
// location list.
#include <vector>

#include "common/error.h"
#include "services/company/tracking_service.h"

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

}  // namespace tracking_commands
}  // namespace velquorn
