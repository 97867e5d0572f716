#pragma once
// The bank register: writing, changing and reading register entries, a payee's last entry, the
// payee list, the register listing, check voids, the next check number, and printing register
// checks.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "common/json.h"
#include "common/json_text.h"
#include "models/banking/bank_register.h"

namespace velquorn {

void register_bank_register_commands(app::CommandTable& table);

namespace bank_register_commands {

// Without a window: the newest `limit` lines (200 when absent, every line at 0 or below). With
// one: that stretch of the register in the window's order, filters and search (`limit` unused),
// of 1 to 1000 lines.
using RegisterReply = JsonTextOf<std::variant<models::RegisterWindow, std::vector<models::RegisterLine>>>;
Result<RegisterReply> get_bank_register(db::Database& db, std::int64_t bank_account_id,
                                        std::optional<std::int64_t> limit,
                                        std::optional<models::RegisterWindowRequest> window);

}  // namespace bank_register_commands
}  // namespace velquorn
