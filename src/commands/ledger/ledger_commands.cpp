/*
 * Registers the books commands in a command table and supplies the few handlers that need more
 * than a direct call into a service. Each registration joins a command name to a contract (its
 * area, effect, argument record and the table it writes), to the function that does the work, and
 * to the bindings that fill that function's parameters in order. Most commands bind straight to a
 * service function. The handlers here stream the journal as JSON, pass on the trial balance date,
 * and supply today's date for recurring entries. register_ledger_commands is the way in and calls
 * one registering function for each group.
 */
#include "commands/ledger/ledger_commands.h"

#include "app/command_table.h"
#include "commands/record_check.h"
#include "commands/registering.h"
#include "common/clock.h"
#include "common/json.h"
#include "common/json_writer.h"
#include "common/reply_outlet.h"
#include "db/database.h"
#include "services/ledger/account_service.h"
#include "services/purchases/opening_bill_service.h"
#include "services/sales/opening_invoice_service.h"

namespace velquorn {

namespace ledger_commands {

// --- chart of accounts --------------------------------------------------------------------

// --- journal entries ----------------------------------------------------------------------

Result<JsonTextOf<std::vector<models::JournalEntry>>> get_journal_entries(
    db::Database& db, journal_entry_service::JournalEntryFilter filter) {
  // Without a page the whole journal comes back: it is written as it is read, and leaves in
  // pieces as it is written when the caller takes them (common/reply_outlet.h).
  JsonTextOf<std::vector<models::JournalEntry>> out;
  // The writer fills out.text, the same buffer that is offered to the outlet after each entry, so
  // both must go on using this one object.
  JsonWriter w(out.text);
  w.begin_array();
  // The callback turns one entry at a time into text, so the handler never builds a vector of the
  // whole journal. It returns a Status so that a reader who has gone away can be reported from
  // inside the loop.
  auto r = journal_entry_service::for_each_journal_entry(db, filter, [&](const models::JournalEntry& e) -> Status {
    w.write(e);
    if (!ReplyOutlet::pass_on(out.text))
      return fail(AppError::other("The journal was not sent: its reader went away."));
    return {};
  });
  // On failure the array is left unclosed and the error is returned in place of the text, so a
  // half-written journal is never returned as a finished one.
  if (!r) return fail(r.error());
  // The brackets are written outside the callback, so a filter that matches nothing still gives a
  // valid empty array, [].
  w.end_array();
  return out;
}

// --- closed periods and the trial balance -------------------------------------------------

Result<ledger_service::LedgerTrialBalance> get_trial_balance(db::Database& db, std::string as_of_date) {
  // The date is bound as arg<Date> in the table but arrives here as text, and it is handed to the
  // service unchanged.
  return ledger_service::trial_balance(db, as_of_date);
}

// --- opening balances ---------------------------------------------------------------------

// --- recurring journal entries ------------------------------------------------------------

Result<std::vector<recurring_journal_service::GeneratedRecurringEntry>>
generate_due_recurring_journal_entries(db::Database& db) {
  // Today's date is read here on each call and passed in, which is why the command itself takes no
  // date argument.
  return recurring_journal_service::generate_due_recurring_entries(db, clock::today_text());
}

// --- fixed assets -------------------------------------------------------------------------

// The record's own field checks, as the host runs them before leases and versions.
constexpr auto check_account_args =
    &app::record_check<models::Account, "account", &account_service::validate_account_input>;
// The text "entry" is the argument name that create_journal_entry and update_journal_entry also
// bind, so a rename has to reach all three places. The account check above is tied to "account" in
// the same way.
constexpr auto check_journal_entry_args =
    &app::record_check<models::JournalEntry, "entry", &journal_entry_service::validate_journal_entry_input>;

}  // namespace ledger_commands

namespace {

// Every registration below starts from kReads or kWrites and chains its own details onto it. Both
// are constants, so what one command adds does not reach the next.
constexpr app::Contract kReads{Area::books, app::Effect::read};
constexpr app::Contract kWrites{Area::books, app::Effect::write};

// What the service's own journal and audit entries record is the whole trace of these: the host
// names the table they change and adds nothing.
HostWrite plain(std::string_view table) { return HostWrite{.table = table, .finish = Finish::none}; }

// Accounts and their types.
void register_accounts(app::CommandTable& table) {
  using namespace registering;
  namespace lc = ledger_commands;
  // This is a binding that finds the database when a command runs, not the database itself. It
  // stands first in each list because the bound functions take the database as their first
  // parameter.
  const auto db = app::state<db::Database>("db");
  table.add("get_accounts", kReads.renamed("list_accounts"), CommandKind::Async,
            &account_service::list_active_accounts, db);
  table.add("get_account", kReads.record("IdArgs"), CommandKind::Async, &account_service::load_account, db,
            arg<std::int64_t>("id"));
  // The row does not exist yet, so the contract names no id path, lease or version; only the field
  // check applies before the service runs.
  table.add("create_account",
            kWrites.record("AccountArgs")
                .writes({.table = "accounts", .finish = Finish::create, .check = lc::check_account_args}),
            CommandKind::Async, &account_service::create_account, db, arg<models::Account>("account"));
  // The id path reaches into the argument object: for an account argument whose id is 12,
  // "account.id" gives 12. An account without an id is answered with the missing_id code and text.
  // Unlike a create, an update asks for both a lease and a version.
  table.add("update_account",
            kWrites.record("AccountArgs")
                .writes({.table = "accounts",
                         .finish = Finish::update,
                         .id_path = "account.id",
                         .missing_id = {"invalid_args", "Account ID required"},
                         .lease = true,
                         .version = true,
                         .check = lc::check_account_args}),
            CommandKind::Async, &account_service::update_account, db, arg<models::Account>("account"));
  // The arguments hold a bare id, so the path is "id" and not "account.id". With no record sent
  // there is no version to compare, and only the lease is asked for.
  table.add("delete_account",
            kWrites.record("IdArgs").writes({.table = "accounts", .finish = Finish::write, .id_path = "id", .lease = true}),
            CommandKind::Async, &account_service::delete_account, db, arg<std::int64_t>("id"));
  table.add("get_accounts_including_inactive", kReads.renamed("list_accounts_including_inactive"),
            CommandKind::Async, &account_service::list_all_accounts, db);
  table.add("get_account_types", kReads.renamed("list_account_types"), CommandKind::Async,
            &account_service::load_account_types, db);
}

// Journal entries and their reversal.
void register_journal_entries(app::CommandTable& table) {
  using namespace registering;
  namespace lc = ledger_commands;
  const auto db = app::state<db::Database>("db");
  table.add("get_journal_entry", kReads.record("IdArgs"), CommandKind::Async,
            &ledger_service::load_journal_entry, db,
            arg<std::int64_t>("id"));
  // The handler takes a plain filter and not an optional one, so dflt supplies a filter when the
  // caller sends none. That is the case in which the whole journal is read.
  table.add("get_journal_entries", kReads.renamed("list_journal_entries").record("JournalEntryListArgs"),
            CommandKind::Async, &lc::get_journal_entries, db,
            app::dflt<journal_entry_service::JournalEntryFilter>("filter"));
  // As with accounts, creating names no id path, lease or version, while the update below asks for
  // all three. Both use the same field check.
  table.add("create_journal_entry",
            kWrites.own_rule_in_copy()
                .record("JournalEntryArgs")
                .writes({.table = "journal_entries", .finish = Finish::create, .check = lc::check_journal_entry_args}),
            CommandKind::Async, &journal_entry_service::create_journal_entry, db,
            arg<models::JournalEntry>("entry"));
  // An entry without its id goes no further than the service would let it: no lease is looked at.
  table.add("update_journal_entry",
            kWrites.own_rule_in_copy()
                .record("JournalEntryArgs")
                .writes({.table = "journal_entries",
                         .finish = Finish::update,
                         .id_path = "entry.id",
                         .missing_id = {"validation", "Validation error: Journal entry ID required"},
                         .lease = true,
                         .version = true,
                         .check = lc::check_journal_entry_args}),
            CommandKind::Async, &journal_entry_service::update_journal_entry, db,
            arg<models::JournalEntry>("entry"));
  // The reversing entry is the new row; the reversed one is announced too, since it now has a
  // reversal, though another user's lease on it does not hold the reversal back.
  table.add("reverse_journal_entry",
            kWrites.record("ReverseEntryArgs")
                .writes({.table = "journal_entries",
                         .finish = Finish::create,
                         .parent = {.table = "journal_entries", .id_path = "entryId"}}),
            CommandKind::Async, &journal_entry_service::reverse_journal_entry, db,
            arg<std::int64_t>("entryId"),
            arg<Date>("date"), opt<std::string>("memo"));
}

// Closing and reopening the books, and the trial balance.
void register_periods(app::CommandTable& table) {
  using namespace registering;
  namespace lc = ledger_commands;
  const auto db = app::state<db::Database>("db");
  table.add("get_period_closed_through", kReads.renamed("period_closed_through"), CommandKind::Async,
            &ledger_service::fetch_period_closed_through, db);
  // Closing needs a date, while reopening below takes an optional one, so reopen_books_through has
  // to handle being given none. Both name company_settings, not the journal, as the table they
  // change.
  table.add("close_period_through", kWrites.record("CloseThroughArgs").writes(plain("company_settings")), CommandKind::Async,
            &ledger_service::close_books_through, db, arg<Date>("date"));
  table.add("reopen_period", kWrites.record("ReopenArgs").writes(plain("company_settings")),
            CommandKind::Async, &ledger_service::reopen_books_through,
            db, opt<Date>("date"));
  table.add("get_trial_balance", kReads.unrouted(), CommandKind::Async, &lc::get_trial_balance, db,
            arg<Date>("asOfDate"));
}

// The commands that set an opening amount finish as light, while the one that closes the equity
// account goes through plain and so finishes as none. None of them asks for a lease or a version.
void register_opening_balances(app::CommandTable& table) {
  using namespace registering;
  const auto db = app::state<db::Database>("db");
  // Opening amounts are the service's own journal entries and documents: the row they changed or
  // made is announced, nothing more.
  table.add("get_opening_balances", kReads, CommandKind::Async,
            &opening_balance_service::list_opening_balances, db);
  // accountId is used twice: as the path that names the account row in the contract, and as the
  // service's own argument. The two spellings must stay the same, or the wrong row, or none, would
  // be named.
  table.add("set_opening_balance",
            kWrites.record("OpeningBalanceArgs")
                .writes({.table = "accounts", .finish = Finish::light, .id_path = "accountId"}),
            CommandKind::Async, &opening_balance_service::post_opening_balance, db,
            arg<std::int64_t>("accountId"),
            arg<Date>("date"), arg<double>("amount"));
  // There is no id path because the invoice has no id until the service has made it. The opening
  // bill below is registered the same way.
  table.add("add_opening_invoice",
            kWrites.record("OpeningInvoiceArgs").writes({.table = "invoices", .finish = Finish::light}),
            CommandKind::Async, &opening_invoice_service::create_opening_invoice, db,
            arg<opening_balance_service::OpeningInvoice>("request"));
  // The request type comes from opening_balance_service although opening_bill_service does the
  // work; the opening invoice is split in the same way.
  table.add("add_opening_bill", kWrites.record("OpeningBillArgs").writes({.table = "bills", .finish = Finish::light}),
            CommandKind::Async, &opening_bill_service::create_opening_bill, db,
            arg<opening_balance_service::OpeningBill>("request"));
  // The table named is journal_entries, not accounts, even though the caller picks an account to
  // move the equity to.
  table.add("close_opening_balance_equity", kWrites.record("CloseEquityArgs").writes(plain("journal_entries")), CommandKind::Async,
            &opening_balance_service::move_opening_balance_equity, db, arg<std::int64_t>("toAccountId"),
            arg<Date>("date"));
}

// Recurring journal entries.
void register_recurring_journal_entries(app::CommandTable& table) {
  using namespace registering;
  namespace lc = ledger_commands;
  const auto db = app::state<db::Database>("db");
  table.add("list_recurring_journal_entries", kReads, CommandKind::Async,
            &recurring_journal_service::query_recurring_journal_entries, db);
  // One save command stands in for a create and update pair, so the contract names no id path and
  // does not itself refuse a record without an id. That case is left to the service.
  table.add("save_recurring_journal_entry", kWrites.record("RecurringJournalArgs").writes(plain("recurring_journal_entries")),
            CommandKind::Async, &recurring_journal_service::store_recurring_journal_entry, db,
            arg<models::RecurringJournalEntry>("recurring"));
  table.add("delete_recurring_journal_entry", kWrites.record("IdArgs").writes(plain("recurring_journal_entries")), CommandKind::Async,
            &recurring_journal_service::remove_recurring_journal_entry, db, arg<std::int64_t>("id"));
  // Marked long_running, unlike the command below, because one call covers whatever is due today
  // and not a single chosen record.
  table.add("generate_due_recurring_journal_entries", kWrites.long_running().writes(plain("recurring_journal_entries")), CommandKind::Async,
            &lc::generate_due_recurring_journal_entries, db);
  // Only the id is passed. No date is supplied from here, in contrast to the run over all due
  // entries.
  table.add("generate_next_recurring_journal_entry", kWrites.record("IdArgs").writes(plain("recurring_journal_entries")), CommandKind::Async,
            &recurring_journal_service::generate_next_recurring_entry, db, arg<std::int64_t>("id"));
}

// Fixed assets and their depreciation.
void register_fixed_assets(app::CommandTable& table) {
  using namespace registering;
  const auto db = app::state<db::Database>("db");
  table.add("list_fixed_assets", kReads, CommandKind::Async, &fixed_asset_service::list_assets, db);
  // Takes a whole asset and not an id, so the schedule is worked out from the values the caller
  // sends, which need not have been saved. It is registered as a read for that reason, though it
  // shares AssetArgs with the save command.
  table.add("get_depreciation_schedule", kReads.record("AssetArgs"), CommandKind::Async,
            &fixed_asset_service::compute_schedule, db, arg<models::FixedAsset>("asset"));
  table.add("save_fixed_asset", kWrites.record("AssetArgs").writes(plain("fixed_assets")), CommandKind::Async,
            &fixed_asset_service::save_asset, db, arg<models::FixedAsset>("asset"));
  table.add("delete_fixed_asset", kWrites.record("IdArgs").writes(plain("fixed_assets")), CommandKind::Async,
            &fixed_asset_service::delete_asset, db, arg<std::int64_t>("id"));
  table.add("post_depreciation", kWrites.record("ThroughArgs").writes(plain("fixed_assets")), CommandKind::Async,
            &fixed_asset_service::post_depreciation_through, db, arg<Date>("throughDate"));
  // Takes no arguments: the caller cannot choose which run to undo, and the service decides which
  // one was last.
  table.add("undo_last_depreciation", kWrites.writes(plain("fixed_assets")), CommandKind::Async,
            &fixed_asset_service::undo_last_depreciation_run, db);
  table.add("dispose_fixed_asset", kWrites.record("DisposeArgs").writes(plain("fixed_assets")), CommandKind::Async,
            &fixed_asset_service::dispose_asset, db, arg<fixed_asset_service::DisposeAsset>("request"));
  // The argument is "assetId" and not "id", with an argument record of its own. It names the
  // asset, not the disposal.
  table.add("undo_asset_disposal", kWrites.record("AssetIdArgs").writes(plain("fixed_assets")), CommandKind::Async,
            &fixed_asset_service::undo_disposal, db, arg<std::int64_t>("assetId"));
}

}  // namespace

// The groups may run in any order, since each makes its own bindings and reads nothing that
// another has added.
void register_ledger_commands(app::CommandTable& table) {
  register_accounts(table);
  register_journal_entries(table);
  register_periods(table);
  register_opening_balances(table);
  register_recurring_journal_entries(table);
  register_fixed_assets(table);
}

}  // namespace velquorn
