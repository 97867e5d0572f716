#pragma once
// The ledger's commands: the chart of accounts, journal entries and their reversal, closed
// periods, the ledger's trial balance, opening balances, recurring journal entries and fixed assets.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "common/json_text.h"
#include "models/fixed_assets/fixed_asset.h"
#include "models/ledger/account.h"
#include "models/ledger/journal_entry.h"
#include "models/ledger/recurring_templates.h"
#include "services/ledger/fixed_asset_service.h"
#include "services/ledger/journal_entry_service.h"
#include "services/ledger/ledger_service.h"
#include "services/ledger/opening_balance_service.h"
#include "services/ledger/recurring_journal_service.h"

namespace velquorn {

void register_ledger_commands(app::CommandTable& table);

namespace ledger_commands {

// Journal entries.
// The entries as JSON text: without a page asked for, that is the whole journal.
Result<JsonTextOf<std::vector<models::JournalEntry>>> get_journal_entries(
    db::Database& db, journal_entry_service::JournalEntryFilter filter);

// The trial balance.
Result<ledger_service::LedgerTrialBalance> get_trial_balance(db::Database& db, std::string as_of_date);

// Recurring journal entries.
Result<std::vector<recurring_journal_service::GeneratedRecurringEntry>>
generate_due_recurring_journal_entries(db::Database& db);

}  // namespace ledger_commands
}  // namespace velquorn
