#include "db/totals_triggers.h"

#include <string>
#include <string_view>

#include "db/database.h"
#include "db/kept_totals.h"

namespace velquorn::db::kept {

namespace {

// The worksheet days move with every write that changes which lines a worksheet lists, on which
// day, or who holds them: a line written, moved, changed or removed, an entry's date changed or
// the entry removed, and a line cleared or uncleared (an item written or removed, also by the
// removal of its reconciliation or its line). Each takes what the lines concerned gave out before
// the write and adds what they give after it. SQLite removes a row's dependants only once the row
// itself is gone, so an entry removed takes its lines out here and their own removal finds
// nothing left to take.
//
// The move itself is written twice, not once per trigger: by the lines' ids and by their entry's,
// each in a trigger on a view of the connection's own that holds no rows, to which the writes'
// triggers hand the lines concerned and the sign as a row inserted there. SQLite parses every
// trigger twice as it makes it, which every opening pays for each copy of a body.
#define VQ_WORKSHEET_MOVE(where)                                                                     \
  "INSERT INTO perf_worksheet_days (account_id, day, reconciliation_id, lines, deposit_cents, "        \
  "payment_cents) " VQ_WORKSHEET_DAYS("NEW.sign * ", where)                                            \
  " ON CONFLICT (account_id, day, reconciliation_id) DO UPDATE SET lines = lines + excluded.lines, "  \
  "deposit_cents = deposit_cents + excluded.deposit_cents, "                                         \
  "payment_cents = payment_cents + excluded.payment_cents; "
constexpr std::string_view kWorksheetMoves =
    "CREATE TEMP VIEW IF NOT EXISTS vq_worksheet_lines_moved (sign, id, other_id) AS SELECT NULL, NULL, NULL WHERE 0; "
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_totals_worksheet_lines_move INSTEAD OF INSERT ON vq_worksheet_lines_moved BEGIN "
    VQ_WORKSHEET_MOVE("jel.id IN (NEW.id, NEW.other_id)") "END; "
    "CREATE TEMP VIEW IF NOT EXISTS vq_worksheet_entry_moved (sign, id) AS SELECT NULL, NULL WHERE 0; "
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_totals_worksheet_entry_move INSTEAD OF INSERT ON vq_worksheet_entry_moved BEGIN "
    VQ_WORKSHEET_MOVE("jel.journal_entry_id = NEW.id") "END";
#undef VQ_WORKSHEET_MOVE
// A line written adds its own values, not through the view: every posting writes lines, and
// the view's way (a row put into the view, the line read back by its id, its rows grouped)
// cost that insert twice as much. Each holder of the line is a row of its own; the rows of one
// key add up in the table as the grouped sums would. Run by the stamps' trigger on a line added
// (lines_stamp.h), so that a posting's line sets off one program of this connection's, not two.
// The line's cents are counted where each is used: a select of them in the FROM, of no table,
// was made into a temporary table of its own for every line written.
#define VQ_LINE_CENTS "vq_cents(NEW.debit_amount - NEW.credit_amount)"
constexpr std::string_view kWorksheetLineAdded =
    "INSERT INTO perf_worksheet_days (account_id, day, reconciliation_id, lines, deposit_cents, payment_cents) "
    "SELECT NEW.account_id, je.entry_date, COALESCE(ri.reconciliation_id, 0), 1, "
    "CASE WHEN " VQ_LINE_CENTS " >= 0 THEN " VQ_LINE_CENTS " ELSE 0 END, "
    "CASE WHEN " VQ_LINE_CENTS " < 0 THEN -" VQ_LINE_CENTS " ELSE 0 END "
    "FROM journal_entries je "
    "LEFT JOIN bank_reconciliation_items ri ON ri.journal_entry_line_id = NEW.id "
    "WHERE je.id = NEW.journal_entry_id AND (NEW.debit_amount - NEW.credit_amount) IS NOT NULL "
    "ON CONFLICT (account_id, day, reconciliation_id) DO UPDATE SET lines = lines + excluded.lines, "
    "deposit_cents = deposit_cents + excluded.deposit_cents, payment_cents = payment_cents + excluded.payment_cents; ";
#undef VQ_LINE_CENTS
// The lines `a` and `b` (the same line twice for one) taken out (-1) or added (1).
#define VQ_LINES_MOVE(sign, a, b) "INSERT INTO vq_worksheet_lines_moved (sign, id, other_id) VALUES (" sign ", " a ", " b "); "
// The lines of the entry `id` likewise.
#define VQ_ENTRY_MOVE(sign, id) "INSERT INTO vq_worksheet_entry_moved (sign, id) VALUES (" sign ", " id "); "
constexpr std::string_view kWorksheetTriggers[] = {
    kWorksheetMoves,
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_totals_worksheet_line_delete BEFORE DELETE ON main.journal_entry_lines "
    "BEGIN " VQ_LINES_MOVE("-1", "OLD.id", "OLD.id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_totals_worksheet_line_before BEFORE UPDATE OF journal_entry_id, account_id, "
    "debit_amount, credit_amount ON main.journal_entry_lines BEGIN " VQ_LINES_MOVE("-1", "OLD.id", "OLD.id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_totals_worksheet_line_after AFTER UPDATE OF journal_entry_id, account_id, "
    "debit_amount, credit_amount ON main.journal_entry_lines BEGIN " VQ_LINES_MOVE("1", "NEW.id", "NEW.id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_totals_worksheet_date_before BEFORE UPDATE OF entry_date ON main.journal_entries "
    "WHEN OLD.entry_date IS NOT NEW.entry_date BEGIN " VQ_ENTRY_MOVE("-1", "OLD.id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_totals_worksheet_date_after AFTER UPDATE OF entry_date ON main.journal_entries "
    "WHEN OLD.entry_date IS NOT NEW.entry_date BEGIN " VQ_ENTRY_MOVE("1", "NEW.id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_totals_worksheet_entry_delete BEFORE DELETE ON main.journal_entries BEGIN "
    VQ_ENTRY_MOVE("-1", "OLD.id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_totals_worksheet_item_insert_before BEFORE INSERT ON main.bank_reconciliation_items "
    "BEGIN " VQ_LINES_MOVE("-1", "NEW.journal_entry_line_id", "NEW.journal_entry_line_id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_totals_worksheet_item_insert_after AFTER INSERT ON main.bank_reconciliation_items "
    "BEGIN " VQ_LINES_MOVE("1", "NEW.journal_entry_line_id", "NEW.journal_entry_line_id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_totals_worksheet_item_delete_before BEFORE DELETE ON main.bank_reconciliation_items "
    "BEGIN " VQ_LINES_MOVE("-1", "OLD.journal_entry_line_id", "OLD.journal_entry_line_id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_totals_worksheet_item_delete_after AFTER DELETE ON main.bank_reconciliation_items "
    "BEGIN " VQ_LINES_MOVE("1", "OLD.journal_entry_line_id", "OLD.journal_entry_line_id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_totals_worksheet_item_update_before BEFORE UPDATE OF reconciliation_id, "
    "journal_entry_line_id ON main.bank_reconciliation_items BEGIN "
    VQ_LINES_MOVE("-1", "OLD.journal_entry_line_id", "NEW.journal_entry_line_id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_totals_worksheet_item_update_after AFTER UPDATE OF reconciliation_id, "
    "journal_entry_line_id ON main.bank_reconciliation_items BEGIN "
    VQ_LINES_MOVE("1", "OLD.journal_entry_line_id", "NEW.journal_entry_line_id") "END",
};
#undef VQ_LINES_MOVE
#undef VQ_ENTRY_MOVE

// An entry's lines move between the totals by name when the entry is given another date, source,
// customer or vendor by any write (a merge of two customers, a register entry made over): the
// sums of its lines are taken from its old keys and added to its new ones. Posting moves them
// itself, with the lines it writes, moves or removes; an entry's date changes only with no lines.
#define VQ_PARTY_MOVE(table, when, sign, row)                                                          \
  "INSERT INTO " table " SELECT " when ", COALESCE(NULLIF(" row ".source_type, ''), 'manual'), "         \
  "COALESCE(" row ".customer_id, 0), COALESCE(" row ".vendor_id, 0), " sign "COUNT(*), "                 \
  sign "COALESCE(SUM(vq_cents(debit_amount)), 0), " sign "COALESCE(SUM(vq_cents(credit_amount)), 0) "    \
  "FROM journal_entry_lines WHERE journal_entry_id = NEW.id GROUP BY journal_entry_id "                \
  "ON CONFLICT DO UPDATE SET lines = lines + excluded.lines, "                                          \
  "debit_cents = debit_cents + excluded.debit_cents, credit_cents = credit_cents + excluded.credit_cents; "
constexpr std::string_view kPartyTrigger =
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_totals_party_entry_update AFTER UPDATE OF entry_date, source_type, customer_id, "
    "vendor_id ON main.journal_entries WHEN OLD.entry_date IS NOT NEW.entry_date OR "
    "COALESCE(NULLIF(OLD.source_type, ''), 'manual') IS NOT COALESCE(NULLIF(NEW.source_type, ''), 'manual') OR "
    "COALESCE(OLD.customer_id, 0) != COALESCE(NEW.customer_id, 0) OR COALESCE(OLD.vendor_id, 0) != "
    "COALESCE(NEW.vendor_id, 0) BEGIN "
    VQ_PARTY_MOVE("perf_party_days", "OLD.entry_date", "-", "OLD")
    VQ_PARTY_MOVE("perf_party_days", "NEW.entry_date", "", "NEW")
    VQ_PARTY_MOVE("perf_party_months", "substr(OLD.entry_date, 1, 7)", "-", "OLD")
    VQ_PARTY_MOVE("perf_party_months", "substr(NEW.entry_date, 1, 7)", "", "NEW")
    "END";
#undef VQ_PARTY_MOVE

}  // namespace

std::string_view worksheet_triggers() {
  static const std::string kAll = [] {
    std::string all;
    for (const auto text : kWorksheetTriggers) {
      all += text;
      all += "; ";
    }
    return all;
  }();
  return kAll;
}

std::string_view party_trigger() { return kPartyTrigger; }

std::string_view worksheet_line_added() { return kWorksheetLineAdded; }

}  // namespace velquorn::db::kept
