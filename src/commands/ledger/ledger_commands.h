#pragma once
// The ledger's commands: the chart of accounts, journal entries and their reversal, closed
// periods, the ledger's trial balance, opening balances, recurring journal entries and fixed assets.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_ledger_commands(app::CommandTable& table);

namespace ledger_commands {

// Chart of accounts.
Result<std::vector<models::AccountType>> get_account_types(db::Database& db);
Result<std::vector<models::Account>> get_accounts(db::Database& db);
Result<std::vector<models::Account>> get_accounts_including_inactive(db::Database& db);
Result<models::Account> get_account(db::Database& db, std::int64_t id);
Result<models::Account> create_account(db::Database& db, models::Account account);
Result<models::Account> update_account(db::Database& db, models::Account account);
Status delete_account(db::Database& db, std::int64_t id);

// Journal entries.
Result<std::int64_t> create_journal_entry(db::Database& db, models::JournalEntry entry);
Status update_journal_entry(db::Database& db, models::JournalEntry entry);
// The entries as JSON text: without a page asked for, that is the whole journal.
Result<JsonTextOf<std::vector<models::JournalEntry>>> get_journal_entries(
    db::Database& db, journal_entry_service::JournalEntryFilter filter);
Result<models::JournalEntry> get_journal_entry(db::Database& db, std::int64_t id);
Result<std::int64_t> reverse_journal_entry(db::Database& db, std::int64_t entry_id, std::string date,
                                           std::optional<std::string> memo);

// Closed periods and the trial balance.
std::optional<std::string> get_period_closed_through(db::Database& db);
Status close_period_through(db::Database& db, std::string date);
Status reopen_period(db::Database& db, std::optional<std::string> date);
Result<ledger_service::LedgerTrialBalance> get_trial_balance(db::Database& db, std::string as_of_date);

// Opening balances.
Result<opening_balance_service::OpeningBalances> get_opening_balances(db::Database& db);
Status set_opening_balance(db::Database& db, std::int64_t account_id, std::string date, double amount);
Status close_opening_balance_equity(db::Database& db, std::int64_t to_account_id, std::string date);

// Recurring journal entries.
Result<std::vector<models::RecurringJournalEntry>> list_recurring_journal_entries(db::Database& db);
Result<models::RecurringJournalEntry> save_recurring_journal_entry(db::Database& db,
                                                                   models::RecurringJournalEntry recurring);
Status delete_recurring_journal_entry(db::Database& db, std::int64_t id);
Result<std::vector<recurring_journal_service::GeneratedRecurringEntry>>
generate_due_recurring_journal_entries(db::Database& db);
Result<recurring_journal_service::GeneratedRecurringEntry> generate_next_recurring_journal_entry(
    db::Database& db, std::int64_t id);

// Fixed assets: the register, schedules, monthly runs and disposal.
Result<std::vector<models::FixedAsset>> list_fixed_assets(db::Database& db);
Result<std::vector<fixed_asset_service::DepreciationScheduleRow>> get_depreciation_schedule(
    db::Database& db, models::FixedAsset asset);
Result<std::int64_t> save_fixed_asset(db::Database& db, models::FixedAsset asset);
Status delete_fixed_asset(db::Database& db, std::int64_t id);
Result<fixed_asset_service::DepreciationRun> post_depreciation(db::Database& db, std::string through_date);
Result<std::optional<std::string>> undo_last_depreciation(db::Database& db);
Result<std::int64_t> dispose_fixed_asset(db::Database& db, fixed_asset_service::DisposeAsset request);
Status undo_asset_disposal(db::Database& db, std::int64_t asset_id);

}  // namespace ledger_commands
}  // namespace velquorn
