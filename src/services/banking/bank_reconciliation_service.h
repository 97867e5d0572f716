#pragma once
// Statement reconciliations: loading them with their sign rule, the lifecycle (start, clearing
// lines, notes, finalize, reopen, delete of the latest only), the worksheet and the report.
//
// Every change holds the database lock from its guard to its write, so two calls at once cannot
// both pass a guard (at most one draft per account survives, a line is cleared once). A journal
// line cleared in a finalized reconciliation locks its entry; the ledger and the voids ask
// ledger_service::count_finalized_reconciled_lines.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/banking/reconciliation.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::bank_reconciliation_service {

using models::BankReconciliation;
using models::ReconciliationReport;
using models::ReconciliationWorksheet;

// NotFound "reconciliation {id} not found" for any failure to read the row.
Result<BankReconciliation> load_reconciliation(db::Database& db, std::int64_t id);
// True for the account types "credit_card" and "loan"; NotFound "bank account {id} not found".
Result<bool> load_owed_orientation(db::Database& db, std::int64_t bank_account_id);

// Newest statement first, drafts and finalized alike.
Result<std::vector<BankReconciliation>> list_account_reconciliations(db::Database& db,
                                                                     std::int64_t bank_account_id);

// Starts a draft after the latest finalized statement, beginning at its ending balance (0 for the
// first). The statement date must be a real "YYYY-MM-DD" day: dates are compared as text, and a
// short form would sort out of order and break the chain. An owed account's entered balance is
// negated. The lines the bank feed already matched or categorized start cleared: the entry
// lines on the bank's ledger account of every matched or reconciled bank line of the account,
// both dated on or before the statement date, that no other reconciliation holds. Writes the
// "INSERT" audit row.
Result<BankReconciliation> begin_reconciliation(db::Database& db, std::int64_t bank_account_id,
                                                std::string_view statement_date,
                                                double entered_ending_balance);

Status set_reconciliation_line_state(db::Database& db, std::int64_t reconciliation_id,
                                     std::int64_t journal_entry_line_id, bool cleared);
// Changes a draft's notes; a finalized or unknown reconciliation is silently left alone.
Status set_draft_reconciliation_notes(db::Database& db, std::int64_t reconciliation_id,
                                      std::string_view notes);
// Refused unless a draft whose difference is within half a cent. Writes the "UPDATE" audit row.
Result<BankReconciliation> finalize_reconciliation(db::Database& db, std::int64_t reconciliation_id);
// Back to draft, keeping the cleared items. Only the latest finalized one, and only without a
// draft on the account. Writes the "UPDATE" audit row.
Result<BankReconciliation> reopen_reconciliation(db::Database& db, std::int64_t reconciliation_id);
// The guard of reopen and delete for a finalized reconciliation.
Status ensure_latest_finalized(db::Database& db, const BankReconciliation& reconciliation);
// Deletes a draft, or the latest finalized one (guarded); its items go with it. Writes the
// "DELETE" audit row.
Status discard_reconciliation(db::Database& db, std::int64_t reconciliation_id);

Result<ReconciliationWorksheet> build_reconciliation_worksheet(db::Database& db,
                                                               std::int64_t reconciliation_id);
// The worksheet's line of this journal line (none when the worksheet does not show it) and its
// foot, without reading the other lines: what a tick redraws.
Result<models::ReconciliationTick> build_reconciliation_tick(db::Database& db,
                                                             std::int64_t reconciliation_id,
                                                             std::int64_t journal_entry_line_id);
// A stretch of the worksheet in its own order (date, entry, line), oldest first or newest first,
// with the foot and the count of every line, read by a range of the lines and not after the
// whole worksheet: what a screen asks as it opens or scrolls in date order.
struct WorksheetStretch {
  models::ReconciliationTick foot;  // `line` unused
  BankReconciliation reconciliation;
  std::int64_t total = 0;
  std::vector<models::ReconciliationLine> lines;
};
Result<WorksheetStretch> read_worksheet_stretch(db::Database& db, std::int64_t reconciliation_id, std::int64_t offset,
                                                std::int64_t limit, bool newest_first);
Result<ReconciliationReport> build_reconciliation_report(db::Database& db,
                                                         std::int64_t reconciliation_id);

// Two decimals, a negative sign kept ("-12.50"): the difference in the finalize refusal.
std::string two_decimals(double value);

}  // namespace velquorn::bank_reconciliation_service
