#pragma once
// The vendor commands: the vendor list with open balances, one vendor, and creating, changing
// and deleting vendors.
#include <cstdint>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/purchases/vendor.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_vendor_commands(app::CommandTable& table);

namespace vendor_commands {

Result<std::vector<models::VendorSummary>> get_vendors(db::Database& db, models::VendorFilter filter);
Result<models::Vendor> get_vendor(db::Database& db, std::int64_t id);
Result<std::int64_t> create_vendor(db::Database& db, models::Vendor vendor);
Result<json> update_vendor(db::Database& db, models::Vendor vendor);
Result<json> delete_vendor(db::Database& db, std::int64_t id);

}  // namespace vendor_commands
}  // namespace velquorn
