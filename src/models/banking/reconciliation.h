#pragma once
// A statement reconciliation of one bank account, its worksheet and its report. Balances are kept
// in the ledger's sense of the bank's ledger account (debit minus credit), so an owed account (a
// card or a loan) carries negative balances while money is owed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct BankReconciliation {
  std::optional<std::int64_t> id;
  std::int64_t bank_account_id = 0;
  Date statement_date;
  double statement_ending_balance = 0;
  double beginning_balance = 0;
  bool owed_orientation = false;  // not stored: read from the account's type on every load
  std::string status;
  std::optional<std::string> notes;
  std::optional<std::string> finalized_at;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};
// A row: the ten stored columns, in the record's order; the orientation is filled by the caller.
VQ_REPLY(BankReconciliation, by_position,
         VQ_OUT(id), VQ_OUT(bank_account_id), VQ_OUT(statement_date),
         VQ_OUT(statement_ending_balance), VQ_OUT(beginning_balance),
         VQ_OUT(owed_orientation).no_row(), VQ_OUT(status), VQ_OUT(notes), VQ_OUT(finalized_at),
         VQ_OUT(created_at), VQ_OUT(updated_at));
inline constexpr std::string_view kReconciliationColumns =
    "SELECT id, bank_account_id, statement_date, statement_ending_balance, beginning_balance, "
    "status, notes, finalized_at, created_at, updated_at FROM bank_reconciliations";
struct ReconciliationLine {
  std::int64_t journal_entry_line_id = 0;
  std::int64_t journal_entry_id = 0;
  Date entry_date;
  std::string entry_number;
  std::optional<std::string> description;
  double amount = 0;  // debit minus credit on the bank's ledger account
  std::optional<std::string> source_type;
  std::optional<std::int64_t> source_id;
  bool cleared = false;
};
VQ_REPLY(ReconciliationLine, no_rows,
         VQ_OUT(journal_entry_line_id), VQ_OUT(journal_entry_id), VQ_OUT(entry_date),
         VQ_OUT(entry_number), VQ_OUT(description), VQ_OUT(amount), VQ_OUT(source_type),
         VQ_OUT(source_id), VQ_OUT(cleared));
struct ReconciliationWorksheet {
  BankReconciliation reconciliation;
  std::vector<ReconciliationLine> lines;
  double cleared_deposits = 0;
  double cleared_payments = 0;  // positive
  double cleared_balance = 0;
  double difference = 0;
  double book_balance = 0;
};
VQ_REPLY(ReconciliationWorksheet, no_rows,
         VQ_OUT(reconciliation), VQ_OUT(lines), VQ_OUT(cleared_deposits), VQ_OUT(cleared_payments),
         VQ_OUT(cleared_balance), VQ_OUT(difference), VQ_OUT(book_balance));
// What a tick changes on the worksheet: the ticked line as it now stands (none when the worksheet
// does not show it) and the figures at its foot, each as the whole worksheet would show them.
struct ReconciliationTick {
  std::optional<ReconciliationLine> line;
  std::int64_t cleared_count = 0;  // the worksheet's cleared lines
  double cleared_deposits = 0;
  double cleared_payments = 0;  // positive
  double cleared_balance = 0;
  double difference = 0;
  double book_balance = 0;
};
VQ_REPLY(ReconciliationTick, no_rows,
         VQ_OUT(line), VQ_OUT(cleared_count), VQ_OUT(cleared_deposits), VQ_OUT(cleared_payments),
         VQ_OUT(cleared_balance), VQ_OUT(difference), VQ_OUT(book_balance));
// What a worksheet screen asks for: which lines (the search), in which order, and the stretch of
// that order it shows. Sort words "date", "entry", "description", "amount", "cleared"; directions
// "asc" and "desc".
struct WorksheetWindowRequest {
  std::int64_t offset = 0;
  std::int64_t limit = 100;
  std::string sort = "date";
  std::string direction = "asc";
  std::optional<std::string> search;
};
// Every key optional, defaults as above.
VQ_RECORD(WorksheetWindowRequest, no_rows,
          VQ_DEF(offset, std::int64_t{0}), VQ_DEF(limit, std::int64_t{100}), VQ_DEF(sort, "date"),
          VQ_DEF(direction, "asc"), VQ_OPT(search));
// One stretch of a worksheet in the asked order, with the foot of the whole worksheet (the
// search narrows the lines, never the figures).
struct WorksheetWindow {
  BankReconciliation reconciliation;
  std::int64_t total = 0;    // lines on the worksheet
  std::int64_t matched = 0;  // lines the search keeps
  std::int64_t offset = 0;
  std::int64_t cleared_count = 0;
  std::int64_t uncleared_count = 0;
  double cleared_deposits = 0;
  double cleared_payments = 0;  // positive
  double cleared_balance = 0;
  double difference = 0;
  double book_balance = 0;
  std::vector<ReconciliationLine> lines;
};
VQ_REPLY(WorksheetWindow, no_rows,
         VQ_OUT(reconciliation), VQ_OUT(total), VQ_OUT(matched), VQ_OUT(offset),
         VQ_OUT(cleared_count), VQ_OUT(uncleared_count), VQ_OUT(cleared_deposits),
         VQ_OUT(cleared_payments), VQ_OUT(cleared_balance), VQ_OUT(difference),
         VQ_OUT(book_balance), VQ_OUT(lines));
struct ReconciliationReport {
  BankReconciliation reconciliation;
  std::string bank_account_name;
  double beginning_balance = 0;
  double cleared_deposits = 0;
  double cleared_payments = 0;
  double cleared_balance = 0;
  double statement_ending_balance = 0;
  double book_balance = 0;
  std::vector<ReconciliationLine> outstanding_checks;
  double outstanding_checks_total = 0;
  std::vector<ReconciliationLine> deposits_in_transit;
  double deposits_in_transit_total = 0;
  double adjusted_bank_balance = 0;
};
VQ_REPLY(ReconciliationReport, no_rows,
         VQ_OUT(reconciliation), VQ_OUT(bank_account_name), VQ_OUT(beginning_balance),
         VQ_OUT(cleared_deposits), VQ_OUT(cleared_payments), VQ_OUT(cleared_balance),
         VQ_OUT(statement_ending_balance), VQ_OUT(book_balance), VQ_OUT(outstanding_checks),
         VQ_OUT(outstanding_checks_total), VQ_OUT(deposits_in_transit),
         VQ_OUT(deposits_in_transit_total), VQ_OUT(adjusted_bank_balance));
}  // namespace velquorn::models
