#pragma once
// The banking commands: bank accounts, bank lines, statement files and their import, and the
// review of bank lines (edits, matching, suggestion, categorizing, transfers, rules).
#include "commands/command_header.h"
#include "common/error.h"
#include "common/json.h"
#include "models/banking/bank_categorize.h"

namespace velquorn {

void register_bank_commands(app::CommandTable& table);

// --- reviewing bank lines: edits, matching, suggestion, categorizing, transfers, rules --------

void register_bank_review_commands(app::CommandTable& table);

namespace bank_review_commands {

// [entry id, whether the other account's line was matched]
Result<json> categorize_bank_transfer(db::Database& db, models::CategorizeTransferRequest request);

}  // namespace bank_review_commands
}  // namespace velquorn
