#pragma once
// The service item commands: list, read by id or by code, create, update and delete.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "models/catalog/service.h"
#include "services/catalog/service_item_service.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_service_commands(app::CommandTable& table);

namespace service_commands {

Result<std::vector<service_item_service::ServiceListRow>> get_services(
    db::Database& db, service_item_service::ServiceFilter filter);
Result<models::Service> get_service(db::Database& db, std::int64_t id);
// None (null to the page) when no service has exactly this code.
Result<std::optional<models::Service>> get_service_by_code(db::Database& db, std::string code);
// Replies with the service as stored, its generated code included.
Result<models::Service> create_service(db::Database& db, models::Service service);
// An absent id is refused with the bare text "Service ID required".
Result<models::Service> update_service(db::Database& db, models::Service service);
Status delete_service(db::Database& db, std::int64_t id);

}  // namespace service_commands
}  // namespace velquorn
