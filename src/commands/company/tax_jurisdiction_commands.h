#pragma once
// The sales-tax jurisdiction commands: the rate at which a customer's freight is taxed.
#include <cstdint>
#include <optional>

#include "common/error.h"
#include "common/json.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_tax_jurisdiction_commands(app::CommandTable& table);

namespace tax_jurisdiction_commands {

// The percentage at which freight is taxed for the customer and (optional) rate, the way an
// invoice's freight tax is figured, or null where freight is not taxed.
Result<json> freight_tax_rate(db::Database& db, std::int64_t customer_id,
                              std::optional<std::int64_t> tax_rate_id);

}  // namespace tax_jurisdiction_commands
}  // namespace velquorn
