/*
 * Registers the reconciliation commands and holds the two handlers whose reply can take more than
 * one shape. Ticking a line changes its state under a database lock and then answers from the
 * books as they stand after that change, either with the whole worksheet or with just the tick.
 * Reading a worksheet likewise gives the whole sheet or one window of it. The remaining commands
 * go straight to the reconciliation service.
 */
#include "commands/banking/reconciliation_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/books_stamp.h"
#include "db/database.h"
#include "services/banking/bank_reconciliation_service.h"
#include "services/banking/reconciliation_window.h"

namespace velquorn {

namespace reconciliation_commands {

namespace svc = bank_reconciliation_service;

// The order is fixed: lock, stamp, change, then build the answer. Each step that fails returns its
// error at once, so a caller can get an error from building the answer after the line's state has
// already been set.
Result<std::variant<models::ReconciliationTick, models::ReconciliationWorksheet>> set_reconciliation_line_cleared(
    db::Database& db, std::int64_t reconciliation_id, std::int64_t journal_entry_line_id, bool cleared,
    bool changes_only) {
  // Held by a local until the function returns, so it covers the stamp, the change and the build
  // together; a narrower scope would let another writer in between them.
  auto c = db.lock();  // the answer is the worksheet right after this change
  // Has to be read before the line is changed: follow_tick is given the stamp of the books as they
  // were before this tick.
  const auto before = db::books_stamp(c);  // without it the kept worksheet is just built again
  if (auto r = svc::set_reconciliation_line_state(db, reconciliation_id, journal_entry_line_id, cleared); !r)
    return fail(r.error());
  // The short answer skips building the whole worksheet, which the other branch does on every
  // call.
  if (changes_only) {
    auto tick = svc::build_reconciliation_tick(db, reconciliation_id, journal_entry_line_id);
    if (!tick) return fail(tick.error());
    // Passes the tick on to the kept worksheet. With no stamp this step is left out and the caller
    // still gets the same tick.
    if (before) svc::follow_tick(db, reconciliation_id, *before, journal_entry_line_id, *tick);
    // The move turns the tick into one alternative of the variant without copying it; the
    // worksheet below is returned the same way.
    return std::move(*tick);
  }
  auto sheet = svc::build_reconciliation_worksheet(db, reconciliation_id);
  if (!sheet) return fail(sheet.error());
  return std::move(*sheet);
}

Result<std::variant<models::ReconciliationWorksheet, models::WorksheetWindow>> get_reconciliation_worksheet(
    db::Database& db, std::int64_t id, std::optional<models::WorksheetWindowRequest> window) {
  // An absent window means the whole worksheet, and the type held by the variant tells the caller
  // which of the two came back.
  if (window) {
    auto shown = svc::worksheet_window(db, id, *window);
    if (!shown) return fail(shown.error());
    return std::move(*shown);
  }
  auto sheet = svc::build_reconciliation_worksheet(db, id);
  if (!sheet) return fail(sheet.error());
  return std::move(*sheet);
}

}  // namespace reconciliation_commands

void register_reconciliation_commands(app::CommandTable& table) {
  using namespace registering;
  namespace rc = reconciliation_commands;
  const auto db = state<db::Database>("db");
  // The parent account's id is taken from the call here, because starting is the one write in this
  // table that is given bankAccountId.
  table.add("start_bank_reconciliation", app::Contract{Area::banking, Effect::write}.record("StartReconciliationArgs").writes({.table = "bank_reconciliations", .finish = Finish::none, .parent = {.table = "bank_accounts", .id_path = "bankAccountId"}}), CommandKind::Async,
            &bank_reconciliation_service::begin_reconciliation, db, arg<std::int64_t>("bankAccountId"),
            arg<Date>("statementDate"), arg<double>("statementEndingBalance"));
  table.add("get_bank_reconciliations",
            app::Contract{Area::banking, Effect::read}.renamed("list_bank_reconciliations").record("BankAccountIdArgs"),
            CommandKind::Async,
            &bank_reconciliation_service::list_account_reconciliations, db,
            arg<std::int64_t>("bankAccountId"));
  // The reply's shape follows changesOnly: true gives a tick, false a worksheet. A caller must
  // read the reply by the flag it sent.
  table.add("set_reconciliation_line_cleared", app::Contract{Area::banking, Effect::write}.record("SetClearedArgs").writes({.table = "bank_reconciliations", .finish = Finish::none}), CommandKind::Async,
            &rc::set_reconciliation_line_cleared, db, arg<std::int64_t>("reconciliationId"),
            arg<std::int64_t>("journalEntryLineId"), arg<bool>("cleared"),
            app::dflt<bool>("changesOnly"));
  // Goes to the service without a handler, since the reply needs no choice of shape.
  table.add("set_reconciliation_notes", app::Contract{Area::banking, Effect::write}.record("ReconciliationNotesArgs").writes({.table = "bank_reconciliations", .finish = Finish::none}), CommandKind::Async,
            &bank_reconciliation_service::set_draft_reconciliation_notes, db,
            arg<std::int64_t>("reconciliationId"),
            arg<std::string>("notes"));
  // The call carries only the reconciliation's id, so the parent account is read from the reply,
  // under bank_account_id. The service's result must keep that field for the contract to find it.
  table.add("finalize_bank_reconciliation", app::Contract{Area::banking, Effect::write}.record("ReconciliationIdArgs").writes({.table = "bank_reconciliations", .finish = Finish::none, .parent = {.table = "bank_accounts", .id_path = "bank_account_id", .in_reply = true}}), CommandKind::Async,
            &bank_reconciliation_service::finalize_reconciliation, db, arg<std::int64_t>("reconciliationId"));
  // Same contract as finalizing, including the account id looked up in the reply.
  table.add("reopen_bank_reconciliation", app::Contract{Area::banking, Effect::write}.record("ReconciliationIdArgs").writes({.table = "bank_reconciliations", .finish = Finish::none, .parent = {.table = "bank_accounts", .id_path = "bank_account_id", .in_reply = true}}), CommandKind::Async,
            &bank_reconciliation_service::reopen_reconciliation, db, arg<std::int64_t>("reconciliationId"));
  // Names no parent account, unlike finalizing and reopening; only the reconciliations table is
  // declared as written.
  table.add("delete_bank_reconciliation", app::Contract{Area::banking, Effect::write}.record("ReconciliationIdArgs").writes({.table = "bank_reconciliations", .finish = Finish::none}), CommandKind::Async,
            &bank_reconciliation_service::discard_reconciliation, db, arg<std::int64_t>("reconciliationId"));
  // The window is an optional inside dflt, so the handler sees nullopt when none is asked for and
  // builds the full sheet.
  table.add("get_reconciliation_worksheet", app::Contract{Area::banking, Effect::read}.record("ReconciliationIdArgs"), CommandKind::Async,
            &rc::get_reconciliation_worksheet, db, arg<std::int64_t>("reconciliationId"),
            app::dflt<std::optional<models::WorksheetWindowRequest>>("window"));
  table.add("get_reconciliation_report", app::Contract{Area::banking, Effect::read}.record("ReconciliationIdArgs"), CommandKind::Async,
            &bank_reconciliation_service::build_reconciliation_report, db,
            arg<std::int64_t>("reconciliationId"));
}

}  // namespace velquorn
