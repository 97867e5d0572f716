#pragma once
// The vendor commands: the vendor list with open balances, one vendor, and creating, changing
// and deleting vendors, and the subcontractor summary.
#include <cstdint>
#include <optional>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "common/json.h"
#include "models/purchases/form_1099.h"
#include "models/purchases/vendor.h"

namespace velquorn {

void register_vendor_commands(app::CommandTable& table);

namespace vendor_commands {

Result<models::Vendor> get_vendor(db::Database& db, security::SessionKey& key, std::int64_t id);
Result<std::int64_t> create_vendor(db::Database& db, security::SessionKey& key, models::Vendor vendor);
Result<json> update_vendor(db::Database& db, security::SessionKey& key, models::Vendor vendor);
Result<json> delete_vendor(db::Database& db, std::int64_t id);
// The active 1099 vendors with what they were paid in `year` (the local year when none).
Result<std::vector<models::SubcontractorRow>> get_subcontractor_summary(db::Database& db,
                                                                       std::optional<std::int32_t> year);

}  // namespace vendor_commands
}  // namespace velquorn
