#pragma once
// Statement reconciliations of a bank account: start, list, clear and un-clear lines, notes,
// finalize, reopen, delete, and the worksheet and report.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "common/json.h"
#include "models/banking/reconciliation.h"

namespace velquorn {

void register_reconciliation_commands(app::CommandTable& table);

namespace reconciliation_commands {

// Answers the worksheet right after the change, or with `changes_only` the ticked line and the
// worksheet's foot (what a screen redraws).
Result<std::variant<models::ReconciliationTick, models::ReconciliationWorksheet>> set_reconciliation_line_cleared(
    db::Database& db, std::int64_t reconciliation_id, std::int64_t journal_entry_line_id, bool cleared,
    bool changes_only);
// The whole worksheet, or with `window` the stretch of its lines a screen shows and its foot.
Result<std::variant<models::ReconciliationWorksheet, models::WorksheetWindow>> get_reconciliation_worksheet(
    db::Database& db, std::int64_t reconciliation_id, std::optional<models::WorksheetWindowRequest> window);

}  // namespace reconciliation_commands
}  // namespace velquorn
