#pragma once
// The bill commands: recording, reading, numbering, changing, voiding, deleting and listing bills.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "common/json.h"
#include "models/purchases/bill.h"

namespace velquorn {

void register_bill_commands(app::CommandTable& table);

namespace bill_commands {

Result<models::Bill> get_bill(db::Database& db, std::int64_t id);
Result<std::string> get_next_bill_number(db::Database& db);
Result<json> update_bill(db::Database& db, models::Bill bill);
Result<json> delete_bill(db::Database& db, std::int64_t id);
Result<json> void_bill(db::Database& db, std::int64_t id);

}  // namespace bill_commands
}  // namespace velquorn
