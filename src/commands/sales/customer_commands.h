#pragma once
// The customer commands: customers and their list with balances, payment terms, contacts, and
// merging a duplicate customer into another.
#include <cstdint>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "common/json.h"
#include "models/sales/customer.h"
#include "models/sales/customer_contact.h"
#include "services/sales/customer_service.h"

namespace velquorn {

void register_customer_commands(app::CommandTable& table);

namespace customer_commands {

// [[table, count], ...] in merge order, for the tables where the customer has rows.
Result<std::vector<models::CustomerMergeCount>> preview_customer_merge(db::Database& db,
                                                                      std::int64_t loser_id);

}  // namespace customer_commands
}  // namespace velquorn
