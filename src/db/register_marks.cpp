#include "db/register_marks.h"

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"
#include "db/kept/register_marks.h"
#include "db/kept_engine.h"
#include "db/stored_triggers.h"

namespace velquorn::db {

namespace {

// A table a filter reads, the changes that matter, and the dates of the entries a changed row
// stands in (each a SELECT of one column `d`, with `{row}` for OLD or NEW). `update_of` names
// the columns an update matters by.
struct MarksWatch {
  std::string_view table;
  bool on_insert;
  // Before the row goes: a reconciliation's items are gone with it after.
  bool delete_before;
  std::string_view update_of;
  std::vector<std::string_view> dates;
  // Whether each of `dates` gives one date at most (a row's own, or one looked up by a key),
  // rather than those of several entries.
  bool one_date_each;
};

const std::vector<MarksWatch>& marks_watches() {
  static const std::vector<MarksWatch> all = {
      // An entry's own month, and a voided entry's, which leaves the totals when its reversal is
      // written.
      {"journal_entries", true, false, "id, entry_date, description, source_type, source_id, reverses_entry_id",
       {"SELECT {row}.entry_date AS d",
        "SELECT entry_date AS d FROM journal_entries WHERE id = {row}.reverses_entry_id"},
       true},
      {"journal_entry_lines", true, false, "id, journal_entry_id, account_id, description, debit_amount, credit_amount",
       {"SELECT entry_date AS d FROM journal_entries WHERE id = {row}.journal_entry_id"}, true},
      {"bank_register_details", true, false, "journal_entry_id, entry_type, check_number, to_print",
       {"SELECT entry_date AS d FROM journal_entries WHERE id = {row}.journal_entry_id"}, true},
      {"bank_reconciliation_items", true, false, "reconciliation_id, journal_entry_line_id",
       {"SELECT je.entry_date AS d FROM journal_entry_lines l JOIN journal_entries je ON je.id = l.journal_entry_id "
        "WHERE l.id = {row}.journal_entry_line_id"},
       true},
      // Finishing or reopening a reconciliation moves every line it holds in or out of "uncleared".
      {"bank_reconciliations", false, true, "id, status",
       {"SELECT je.entry_date AS d FROM bank_reconciliation_items i JOIN journal_entry_lines l ON l.id = "
        "i.journal_entry_line_id JOIN journal_entries je ON je.id = l.journal_entry_id WHERE i.reconciliation_id = "
        "{row}.id"},
       false},
      // A payment's number makes its money out a check.
      {"payments", true, false, "id, reference_number",
       {"SELECT entry_date AS d FROM journal_entries WHERE source_type = 'payment' AND source_id = {row}.id"}, false},
      {"bill_payments", true, false, "id, reference_number",
       {"SELECT entry_date AS d FROM journal_entries WHERE source_type = 'bill_payment' AND source_id = {row}.id"}, false},
      {"vendor_payments", true, false, "id, check_number",
       {"SELECT entry_date AS d FROM journal_entries WHERE source_type = 'vendor_payment' AND source_id = {row}.id"}, false},
  };
  return all;
}

constexpr std::string_view kMarksPrefix = "perf_register_marks_";

// One row per month. Without a rowid the month is the row's key, so a write marking a month it
// marked before dirties one page of the file, not a table's, an index's and a counter's.
constexpr std::string_view kCreateMonthMarks =
    "CREATE TABLE perf_register_marks (month TEXT PRIMARY KEY, seq INTEGER NOT NULL) WITHOUT ROWID";

// A trigger is compiled into every statement writing its table, and runs with every row
// written, so its body is kept short. Each month the write touches (of the row before and after
// it, by every date it stands in) takes a number past the newest, whether it was marked before or
// not. No statement here can be refused or leave a month unmarked, whatever conflict clause the
// writing statement carries (an INSERT OR IGNORE, an UPDATE OR FAIL: a trigger's statements take
// it over), nor whichever program writes: an upsert's own clause is the statement's, and an
// update of the number alone meets no key.
std::string with_row(std::string_view of, std::string_view row) {
  std::string select(of);
  for (std::size_t at; (at = select.find("{row}")) != std::string::npos;) select.replace(at, 5, row);
  return select;
}

std::string marks_of_rows(const MarksWatch& w, std::initializer_list<std::string_view> rows) {
  if (w.one_date_each) {
    // Each month made first where it is new, then numbered. An insert whose trigger program has
    // read the table before it (as the numbering does, for the newest number) is run through a
    // temporary table of its own, which every entry written would pay for: so every insert
    // comes before any numbering.
    std::string made, numbered;
    for (const auto row : rows)
      for (const auto of : w.dates) {
        const std::string month = fmt::format("substr(({}), 1, 7)", with_row(of, row));
        made += fmt::format(
            "INSERT INTO perf_register_marks (month, seq) SELECT {0}, 0 WHERE {0} IS NOT NULL "
            "ON CONFLICT (month) DO NOTHING; ",
            month);
        numbered += fmt::format(
            "UPDATE perf_register_marks SET seq = (SELECT COALESCE(MAX(seq), 0) FROM perf_register_marks) + 1 "
            "WHERE month = {}; ",
            month);
      }
    return made + numbered;
  }
  // The dates of several entries at once, rarely written (a reconciliation, a payment).
  std::string dates;
  for (const auto row : rows)
    for (const auto of : w.dates)
      dates += fmt::format("{}SELECT d FROM ({})", dates.empty() ? "" : " UNION ALL ", with_row(of, row));
  return fmt::format(
      "INSERT INTO perf_register_marks (month, seq) SELECT DISTINCT substr(d, 1, 7), (SELECT COALESCE(MAX(seq), 0) "
      "FROM perf_register_marks) + 1 FROM ({}) WHERE d IS NOT NULL ON CONFLICT (month) DO UPDATE SET seq = "
      "excluded.seq; ",
      dates);
}

// Every trigger in the very text SQLite keeps of it, to tell one made by hand or by another
// version.
const std::vector<StoredTrigger>& marks_triggers() {
  static const std::vector<StoredTrigger> all = [] {
    std::vector<StoredTrigger> out;
    for (const auto& w : marks_watches()) {
      const auto trigger = [&](std::string_view what, std::string_view when, std::string_view event,
                               std::string body) {
        std::string name = fmt::format("{}{}_{}", kMarksPrefix, w.table, what);
        // An update names its table before its WHEN.
        const std::string on = event.find(" ON ") == std::string_view::npos ? fmt::format(" ON {}", w.table) : "";
        std::string sql = fmt::format("CREATE TRIGGER {} {} {}{} BEGIN {}END", name, when, event, on, body);
        out.push_back({std::move(name), std::move(sql)});
      };
      if (w.on_insert) trigger("insert", "AFTER", "INSERT", marks_of_rows(w, {"NEW"}));
      trigger("delete", w.delete_before ? "BEFORE" : "AFTER", "DELETE", marks_of_rows(w, {"OLD"}));
      // An update that leaves every column the filters read as it was changes nothing they show:
      // the update trigger fires only when one of them changed.
      trigger("update", "AFTER",
              fmt::format("UPDATE OF {} ON {} WHEN {}", w.update_of, w.table, any_column_changed(w.update_of)),
              marks_of_rows(w, {"OLD", "NEW"}));
    }
    return out;
  }();
  return all;
}

Result<std::int64_t> marks_int(Connection& c, std::string_view sql) {
  auto v = query_int64(c, sql);
  if (!v) return fail(v.error());
  return v->value_or(0);
}

// A table of the same name in another shape (an earlier program's) is made again in this one:
// its rows are of no use to a reader of this shape, and the schema change itself sends every
// reader back to the lines.
Status marks_in_their_shape(Connection& c) {
  auto table = query_one(c, "SELECT sql FROM main.sqlite_master WHERE type = 'table' AND name = 'perf_register_marks'",
                         [](const Statement& st) { return st.get_text(0); });
  if (!table) return fail(table.error());
  if (*table && **table != kCreateMonthMarks) {
    if (auto r = c.exec("DROP TABLE main.perf_register_marks"); !r) return r;
    return c.exec(kCreateMonthMarks);
  }
  return {};
}

// The months' marks: a log in the file, kept by triggers stored with it, so that every writer
// marks what it changed. Made again (emptied) when a trigger is missing or not this program's:
// the schema change that makes them sends every reader back to the lines, so numbers handed out
// again from one mislead none.
const KeptTable& month_marks() {
  static const KeptTable table = [] {
    KeptTable t;
    t.name = "perf_register_marks";
    t.log = true;
    t.create = fmt::format("CREATE TABLE IF NOT EXISTS{}", std::string_view(kCreateMonthMarks).substr(12));
    t.upgrade = marks_in_their_shape;
    for (const auto& w : marks_watches()) t.watches.push_back({std::string(w.table), std::string(w.update_of)});
    t.triggers = marks_triggers();
    return t;
  }();
  return table;
}

// Whether the table and every trigger are as this program makes them, and none besides.
Result<bool> marks_stand(Connection& c) {
  auto state = kept_state(c, month_marks());
  if (!state) return fail(state.error());
  return *state == KeptState::whole;
}

// The connection and schema version at which the marks were last found not standing after an
// attempt to make them (a trigger of their name this program does not make, a schema short of a
// watched table, a file it may not write or could not lock): not tried again on that connection
// until the schema moves, so a window does not write (or wait for the write lock) every time. One
// pair for the program: another connection's failure only costs it one more attempt.
std::mutex marks_failed_mutex;
std::pair<std::int64_t, std::int64_t> marks_failed_at{0, -1};

}  // namespace

void register_register_marks_kept_tables(KeptTables& tables) { tables.add(month_marks()); }

Status let_go_of_register_marks(Connection& conn) { return let_go_of_kept_table(conn, month_marks()); }

Result<std::optional<MarksSeen>> register_marks_since_schema(Connection& conn, std::int64_t schema) {
  auto now = marks_int(conn, "PRAGMA schema_version");
  if (!now) return fail(now.error());
  if (*now != schema) return std::optional<MarksSeen>{};
  auto last = marks_int(conn, "SELECT COALESCE(MAX(seq), 0) FROM main.perf_register_marks");
  if (!last) return fail(last.error());
  return std::optional<MarksSeen>{MarksSeen{schema, *last}};
}

Result<std::optional<MarksSeen>> standing_register_marks(Connection& conn) {
  // Read before the look: a change after it moves the version away from the one answered.
  auto schema = marks_int(conn, "PRAGMA schema_version");
  if (!schema) return fail(schema.error());
  auto stand = marks_stand(conn);
  if (!stand) return fail(stand.error());
  if (*stand) return register_marks_since_schema(conn, *schema);
  if (conn.in_transaction()) return std::optional<MarksSeen>{};
  auto connection = marks_int(conn, "PRAGMA temp.user_version");
  if (!connection) return fail(connection.error());
  {
    std::lock_guard g(marks_failed_mutex);
    if (*connection != 0 && marks_failed_at == std::pair{*connection, *schema}) return std::optional<MarksSeen>{};
  }
  // A failure to make them is no failure of the window, which reads every line instead.
  if (install_kept_table(conn, month_marks())) {
    // Read after the write: a change after it moves the version away from the one answered.
    auto made = marks_int(conn, "PRAGMA schema_version");
    if (!made) return fail(made.error());
    if (auto again = marks_stand(conn); again && *again) return register_marks_since_schema(conn, *made);
  }
  auto after = marks_int(conn, "PRAGMA schema_version");
  if (!after) return fail(after.error());
  std::lock_guard g(marks_failed_mutex);
  marks_failed_at = {*connection, *after};
  return std::optional<MarksSeen>{};
}

Result<std::vector<std::string>> months_marked_after(Connection& conn, std::int64_t after) {
  return query_all(conn, "SELECT month FROM main.perf_register_marks WHERE seq > ?1 ORDER BY month",
                   [](const Statement& st) { return st.get_text(0); }, after);
}

}  // namespace velquorn::db
