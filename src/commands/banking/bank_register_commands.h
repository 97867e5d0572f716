#pragma once
// The bank register: writing, changing and reading register entries, a payee's last entry, the
// payee list, the register listing, check voids, the next check number, and printing register
// checks.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "common/json_text.h"
#include "models/banking/bank_register.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_bank_register_commands(app::CommandTable& table);

namespace bank_register_commands {

Result<std::int64_t> create_bank_register_entry(db::Database& db, models::BankRegisterEntry entry);
Status update_bank_register_entry(db::Database& db, std::int64_t journal_entry_id,
                                  models::BankRegisterEntry entry);
Result<models::RegisterEntryDetail> get_bank_register_entry(db::Database& db, std::int64_t journal_entry_id);
Result<std::optional<models::RegisterEntryDetail>> get_last_register_entry_for_payee(
    db::Database& db, std::optional<std::string> payee, std::optional<std::int64_t> vendor_id);
Result<std::vector<std::string>> get_register_payees(db::Database& db);
// Without a window: the newest `limit` lines (200 when absent, every line at 0 or below). With
// one: that stretch of the register in the window's order, filters and search (`limit` unused),
// of 1 to 1000 lines.
using RegisterReply = JsonTextOf<std::variant<models::RegisterWindow, std::vector<models::RegisterLine>>>;
Result<RegisterReply> get_bank_register(db::Database& db, std::int64_t bank_account_id,
                                        std::optional<std::int64_t> limit,
                                        std::optional<models::RegisterWindowRequest> window);

Result<std::int64_t> void_check(db::Database& db, models::VoidCheck request);
Result<std::optional<std::string>> get_next_check_number(db::Database& db, std::int64_t bank_account_id);
Result<std::vector<std::int64_t>> get_register_checks_to_print(db::Database& db, std::int64_t bank_account_id);

// Numbers and stamps the checks and writes their PDF in one unit: the file is written beside the
// target first, the numbering committed, then the file renamed into place. Any failure before
// the rename rolls the numbering back and removes the new file, so a number is recorded exactly
// when its check was printed.
Result<std::vector<models::PrintedCheck>> print_register_checks(db::Database& db,
                                                                models::PrintRegisterChecks request,
                                                                std::string file_path);

}  // namespace bank_register_commands
}  // namespace velquorn
