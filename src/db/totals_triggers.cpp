#include "db/totals_triggers.h"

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
#define VQ_WORKSHEET_MOVE(sign, where)                                                               \
  "INSERT INTO perf_worksheet_days (account_id, day, reconciliation_id, lines, deposit_cents, "        \
  "payment_cents) " VQ_WORKSHEET_DAYS(sign, where)                                                     \
  " ON CONFLICT (account_id, day, reconciliation_id) DO UPDATE SET lines = lines + excluded.lines, "  \
  "deposit_cents = deposit_cents + excluded.deposit_cents, "                                         \
  "payment_cents = payment_cents + excluded.payment_cents; "
constexpr std::string_view kWorksheetTriggers[] = {
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_line_insert AFTER INSERT ON main.journal_entry_lines "
    "BEGIN " VQ_WORKSHEET_MOVE("", "jel.id = NEW.id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_line_delete BEFORE DELETE ON main.journal_entry_lines "
    "BEGIN " VQ_WORKSHEET_MOVE("-", "jel.id = OLD.id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_line_before BEFORE UPDATE OF journal_entry_id, account_id, "
    "debit_amount, credit_amount ON main.journal_entry_lines BEGIN " VQ_WORKSHEET_MOVE("-", "jel.id = OLD.id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_line_after AFTER UPDATE OF journal_entry_id, account_id, "
    "debit_amount, credit_amount ON main.journal_entry_lines BEGIN " VQ_WORKSHEET_MOVE("", "jel.id = NEW.id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_date_before BEFORE UPDATE OF entry_date ON main.journal_entries "
    "WHEN OLD.entry_date IS NOT NEW.entry_date BEGIN "
    VQ_WORKSHEET_MOVE("-", "jel.journal_entry_id = OLD.id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_date_after AFTER UPDATE OF entry_date ON main.journal_entries "
    "WHEN OLD.entry_date IS NOT NEW.entry_date BEGIN "
    VQ_WORKSHEET_MOVE("", "jel.journal_entry_id = NEW.id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_entry_delete BEFORE DELETE ON main.journal_entries BEGIN "
    VQ_WORKSHEET_MOVE("-", "jel.journal_entry_id = OLD.id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_item_insert_before BEFORE INSERT ON main.bank_reconciliation_items "
    "BEGIN " VQ_WORKSHEET_MOVE("-", "jel.id = NEW.journal_entry_line_id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_item_insert_after AFTER INSERT ON main.bank_reconciliation_items "
    "BEGIN " VQ_WORKSHEET_MOVE("", "jel.id = NEW.journal_entry_line_id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_item_delete_before BEFORE DELETE ON main.bank_reconciliation_items "
    "BEGIN " VQ_WORKSHEET_MOVE("-", "jel.id = OLD.journal_entry_line_id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_item_delete_after AFTER DELETE ON main.bank_reconciliation_items "
    "BEGIN " VQ_WORKSHEET_MOVE("", "jel.id = OLD.journal_entry_line_id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_item_update_before BEFORE UPDATE OF reconciliation_id, "
    "journal_entry_line_id ON main.bank_reconciliation_items BEGIN "
    VQ_WORKSHEET_MOVE("-", "jel.id IN (OLD.journal_entry_line_id, NEW.journal_entry_line_id)") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_item_update_after AFTER UPDATE OF reconciliation_id, "
    "journal_entry_line_id ON main.bank_reconciliation_items BEGIN "
    VQ_WORKSHEET_MOVE("", "jel.id IN (OLD.journal_entry_line_id, NEW.journal_entry_line_id)") "END",
};
#undef VQ_WORKSHEET_MOVE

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
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_party_entry_update AFTER UPDATE OF entry_date, source_type, customer_id, "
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

Status add_worksheet_triggers(Connection& conn) {
  for (const auto text : kWorksheetTriggers)
    if (auto r = conn.exec(text); !r) return r;
  return {};
}

Status add_party_trigger(Connection& conn) { return conn.exec(kPartyTrigger); }

}  // namespace velquorn::db::kept
