#include "services/banking/register_shown_marks.h"

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"

namespace velquorn::bank_register_service {

namespace {

// A table a filter reads, the changes that matter, and the dates of the entries a changed row
// stands in (each a SELECT of one column `d`, with `{row}` for OLD or NEW). `update_of` names
// the columns an update matters by.
struct Watch {
  std::string_view table;
  bool on_insert;
  // Before the row goes: a reconciliation's items are gone with it after.
  bool delete_before;
  std::string_view update_of;
  std::vector<std::string_view> dates;
};

const std::vector<Watch>& watches() {
  static const std::vector<Watch> all = {
      // An entry's own month, and a voided entry's, which leaves the totals when its reversal is
      // written.
      {"journal_entries", true, false, "id, entry_date, description, source_type, source_id, reverses_entry_id",
       {"SELECT {row}.entry_date AS d",
        "SELECT entry_date AS d FROM journal_entries WHERE id = {row}.reverses_entry_id"}},
      {"journal_entry_lines", true, false, "id, journal_entry_id, account_id, description, debit_amount, credit_amount",
       {"SELECT entry_date AS d FROM journal_entries WHERE id = {row}.journal_entry_id"}},
      {"bank_register_details", true, false, "journal_entry_id, entry_type, check_number, to_print",
       {"SELECT entry_date AS d FROM journal_entries WHERE id = {row}.journal_entry_id"}},
      {"bank_reconciliation_items", true, false, "reconciliation_id, journal_entry_line_id",
       {"SELECT je.entry_date AS d FROM journal_entry_lines l JOIN journal_entries je ON je.id = l.journal_entry_id "
        "WHERE l.id = {row}.journal_entry_line_id"}},
      // Finishing or reopening a reconciliation moves every line it holds in or out of "uncleared".
      {"bank_reconciliations", false, true, "id, status",
       {"SELECT je.entry_date AS d FROM bank_reconciliation_items i JOIN journal_entry_lines l ON l.id = "
        "i.journal_entry_line_id JOIN journal_entries je ON je.id = l.journal_entry_id WHERE i.reconciliation_id = "
        "{row}.id"}},
      // A payment's number makes its money out a check.
      {"payments", true, false, "id, reference_number",
       {"SELECT entry_date AS d FROM journal_entries WHERE source_type = 'payment' AND source_id = {row}.id"}},
      {"bill_payments", true, false, "id, reference_number",
       {"SELECT entry_date AS d FROM journal_entries WHERE source_type = 'bill_payment' AND source_id = {row}.id"}},
      {"vendor_payments", true, false, "id, check_number",
       {"SELECT entry_date AS d FROM journal_entries WHERE source_type = 'vendor_payment' AND source_id = {row}.id"}},
  };
  return all;
}

constexpr std::string_view kPrefix = "register_marks_";

// Plain statements per date: a trigger is compiled into every statement writing its table, so a
// body cheap to compile keeps writes cheap. A month marked again is taken out and put back under
// a new number, rather than replaced on its conflict: the writing statement's own conflict clause
// would override the trigger's, and a write the program makes could be refused for a mark.
std::string mark_rows(const Watch& w, std::initializer_list<std::string_view> rows) {
  std::string sql;
  for (const auto row : rows)
    for (const auto dates : w.dates) {
      std::string select(dates);
      for (std::size_t at; (at = select.find("{row}")) != std::string::npos;) select.replace(at, 5, row);
      const std::string months = fmt::format("SELECT DISTINCT substr(d, 1, 7) FROM ({}) WHERE d IS NOT NULL", select);
      sql += fmt::format("DELETE FROM register_marks WHERE month IN ({0}); INSERT INTO register_marks (month) {0};",
                         months);
    }
  return sql;
}

std::size_t trigger_count() {
  std::size_t n = 0;
  for (const auto& w : watches()) n += 2 + (w.on_insert ? 1 : 0);
  return n;
}

std::string watch_triggers(const Watch& w) {
  std::string sql;
  const auto trigger = [&](std::string_view what, std::string_view when, std::string_view event, std::string body) {
    sql += fmt::format("CREATE TEMP TRIGGER IF NOT EXISTS {}{}_{} {} {} ON main.{} BEGIN {} END;", kPrefix, w.table,
                       what, when, event, w.table, body);
  };
  if (w.on_insert) trigger("insert", "AFTER", "INSERT", mark_rows(w, {"NEW"}));
  trigger("delete", w.delete_before ? "BEFORE" : "AFTER", "DELETE", mark_rows(w, {"OLD"}));
  trigger("update", "AFTER", fmt::format("UPDATE OF {}", w.update_of), mark_rows(w, {"OLD", "NEW"}));
  return sql;
}

}  // namespace

Result<bool> register_marks_standing(db::Connection& c) {
  auto present = db::query_int64(c, fmt::format("SELECT COUNT(*) FROM temp.sqlite_master WHERE (type = 'trigger' AND "
                                                "name GLOB '{}*') OR (type = 'table' AND name = 'register_marks')",
                                                kPrefix));
  if (!present) return fail(present.error());
  if (static_cast<std::size_t>(present->value_or(0)) == trigger_count() + 1) return true;
  // The numbers only grow (AUTOINCREMENT), also past a mark made again: a reader that took in the
  // marks up to a number never misses a later one.
  std::string sql =
      "CREATE TEMP TABLE IF NOT EXISTS register_marks (seq INTEGER PRIMARY KEY AUTOINCREMENT, month TEXT NOT NULL "
      "UNIQUE);";
  for (const auto& w : watches()) sql += watch_triggers(w);
  // A connection that cannot have them (a schema short of a watched table) still answers every
  // window, from every line each time.
  (void)c.exec(sql);
  return false;
}

Result<std::int64_t> last_register_mark(db::Connection& c) {
  auto last = db::query_int64(c, "SELECT COALESCE(MAX(seq), 0) FROM temp.register_marks");
  if (!last) return fail(last.error());
  return last->value_or(0);
}

Result<std::vector<std::string>> months_marked_after(db::Connection& c, std::int64_t after) {
  return db::query_all(c, "SELECT month FROM temp.register_marks WHERE seq > ?1 ORDER BY month",
                       [](const db::Statement& st) { return st.get_text(0); }, after);
}

}  // namespace velquorn::bank_register_service
