#include "db/lines_stamp.h"

#include <sqlite3.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"
#include "db/stored_triggers.h"
#include "db/totals_triggers.h"

namespace velquorn::db::kept {

namespace {

constexpr std::string_view kLineMark =
    "vq_mark({0}.id, {0}.journal_entry_id, {0}.account_id, {0}.debit_amount, {0}.credit_amount, {0}.class_id, "
    "{0}.location_id)";
constexpr std::string_view kEntryMark = "vq_mark({0}.id, {0}.entry_date)";
constexpr std::string_view kPartyEntryMark =
    "vq_mark({0}.id, {0}.entry_date, {0}.source_type, {0}.customer_id, {0}.vendor_id)";

// The worksheet days also hang on the reconciliation items, which the lines' stamp does not cover,
// and a program that keeps the other totals but not these (an earlier version sharing the file)
// would leave them stale under a stamp that still matches. So they have a stamp of their own:
// the items' count and marks, and a copy of the lines' and entries' marks that only the
// connection's triggers (kWatched) move, the lines' stamp's fourth pair. Both must agree with the
// file for the totals to stand. The worksheet stamp's own copies of the marks, which an earlier
// version moved, are set as the stamp is made and not moved after: that version then finds them
// behind and makes its worksheet days again, as it must, since this program no longer keeps them
// in step for it.
constexpr std::string_view kCreateWorksheetStamp =
    "CREATE TABLE IF NOT EXISTS perf_worksheet_stamp (id INTEGER PRIMARY KEY CHECK (id = 1), "
    "items INTEGER NOT NULL, item_marks INTEGER NOT NULL, line_marks INTEGER NOT NULL, entry_marks INTEGER NOT NULL)";
constexpr std::string_view kFreshItems =
    "SELECT COUNT(*) AS n, COALESCE(SUM(vq_mark(id, reconciliation_id, journal_entry_line_id)), 0) AS m "
    "FROM main.bank_reconciliation_items";
constexpr std::string_view kItemMark = "vq_mark({0}.id, {0}.reconciliation_id, {0}.journal_entry_line_id)";

// What the count of writes watches (kCreateLineWrites): the events that can move a stamp's
// marks, so that the file's triggers and the connection's fire on the same writes. `moves` is
// what the connection's own trigger on the event moves the stamps by (kStampMoved's columns).
// Names unqualified inside the bodies: a temp trigger's statements find main's table.
struct Watched {
  std::string_view name, event, table, moves;
};
constexpr Watched kWatched[] = {
    {"line_insert", "INSERT", "journal_entry_lines", "1, {new_line}, 0, 0, 0, 0, 0"},
    {"line_delete", "DELETE", "journal_entry_lines", "-1, -{old_line}, 0, 0, 0, 0, 0"},
    {"line_update", "UPDATE OF id, journal_entry_id, account_id, debit_amount, credit_amount, class_id, location_id",
     "journal_entry_lines", "0, {new_line} - {old_line}, 0, 0, 0, 0, 0"},
    {"entry_insert", "INSERT", "journal_entries", "0, 0, 1, {new_entry}, {new_party}, 0, 0"},
    {"entry_delete", "DELETE", "journal_entries", "0, 0, -1, -{old_entry}, -{old_party}, 0, 0"},
    // The entry's own marks take its id and date only: a write of its names alone takes away
    // and adds back the same mark. Its number and outside reference move no mark, but an
    // UPDATE OR REPLACE of either removes the entry that held it with no trigger of its removal:
    // counted, another program's such write sends the totals to their check.
    {"entry_update", "UPDATE OF id, entry_number, external_ref, entry_date, source_type, customer_id, vendor_id",
     "journal_entries",
     "0, 0, 0, {new_entry} - {old_entry}, {new_party} - {old_party}, 0, 0"},
    {"item_insert", "INSERT", "bank_reconciliation_items", "0, 0, 0, 0, 0, 1, {new_item}"},
    {"item_delete", "DELETE", "bank_reconciliation_items", "0, 0, 0, 0, 0, -1, -{old_item}"},
    {"item_update", "UPDATE OF id, reconciliation_id, journal_entry_line_id", "bank_reconciliation_items",
     "0, 0, 0, 0, 0, 0, {new_item} - {old_item}"},
};

// How both stamps and the count covered move, written once: the watched writes' triggers insert
// what they move the stamps by as a row of a view of the connection's own that holds no rows,
// whose trigger moves them. SQLite parses every trigger twice as it makes it, which every opening
// pays for each copy of a body; and each write works out its row's marks once, where each copy
// of the statements worked them out again for every column they move. A column a write does not
// move is moved by nothing, which leaves it as it was (NULL too, in a stamp left by a program that
// does not keep the later pairs).
constexpr std::string_view kStampMoved =
    "CREATE TEMP VIEW IF NOT EXISTS vq_stamp_moved (lines, line_marks, entries, entry_marks, party_entry_marks, "
    "items, item_marks) AS SELECT NULL, NULL, NULL, NULL, NULL, NULL, NULL WHERE 0; "
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_totals_stamp_move INSTEAD OF INSERT ON vq_stamp_moved BEGIN "
    "UPDATE perf_lines_stamp SET lines = lines + NEW.lines, line_marks = line_marks + NEW.line_marks, "
    "day_line_marks = day_line_marks + NEW.line_marks, party_line_marks = party_line_marks + NEW.line_marks, "
    "entries = entries + NEW.entries, entry_marks = entry_marks + NEW.entry_marks, "
    "day_entry_marks = day_entry_marks + NEW.entry_marks, "
    "party_entry_marks = party_entry_marks + NEW.party_entry_marks, "
    "worksheet_line_marks = worksheet_line_marks + NEW.line_marks, "
    "worksheet_entry_marks = worksheet_entry_marks + NEW.entry_marks WHERE id = 1; "
    "UPDATE perf_worksheet_stamp SET items = items + NEW.items, item_marks = item_marks + NEW.item_marks "
    "WHERE id = 1 AND (NEW.items <> 0 OR NEW.item_marks <> 0); "
    "UPDATE perf_line_writes SET covered = covered + 1 WHERE id = 1; END; ";

// The file's trigger for `w`, in the very text SQLite keeps of it, to tell one made by hand.
std::string file_writes_trigger(const Watched& w) {
  return fmt::format("CREATE TRIGGER perf_line_writes_{} AFTER {} ON {} BEGIN "
                     "UPDATE perf_line_writes SET writes = writes + 1 WHERE id = 1; END",
                     w.name, w.event, w.table);
}

// The two writes every posting makes, a line and an entry added, move the stamps in their own
// trigger rather than through kStampMoved: each trigger run is a program of its own that SQLite
// sets up and takes down again (a frame of registers, cleared and freed), which cost a posting
// more than the three updates themselves. Each moves what kStampMoved would move for its row; the
// rarer writes keep the one shared body. A line added also adds itself to the worksheet days
// (totals_triggers.h) here, for the same reason. The row's mark is worked out once for all the
// pairs it moves, in a select of one row that SQLite keeps apart (its LIMIT): written into each
// column, it was worked out again for each.
std::string direct_moves(const Watched& w, const std::function<std::string(std::string_view, std::string_view)>& marks) {
  if (w.name == "line_insert")
    return fmt::format(
        "UPDATE perf_lines_stamp SET (lines, line_marks, day_line_marks, party_line_marks, worksheet_line_marks) = "
        "(SELECT lines + 1, line_marks + m, day_line_marks + m, party_line_marks + m, worksheet_line_marks + m "
        "FROM (SELECT {0} AS m LIMIT 1)) WHERE id = 1; {1}",
        marks(kLineMark, "NEW"), worksheet_line_added());
  if (w.name == "entry_insert")
    return fmt::format(
        "UPDATE perf_lines_stamp SET (entries, entry_marks, day_entry_marks, party_entry_marks, "
        "worksheet_entry_marks) = (SELECT entries + 1, entry_marks + m, day_entry_marks + m, party_entry_marks + p, "
        "worksheet_entry_marks + m FROM (SELECT {0} AS m, {1} AS p LIMIT 1)) WHERE id = 1; ",
        marks(kEntryMark, "NEW"), marks(kPartyEntryMark, "NEW"));
  return {};
}

// The connection's trigger for `w`: what it moves the stamps by, handed to kStampMoved.
std::string own_trigger(const Watched& w) {
  const auto marks = [](std::string_view mark, std::string_view row) { return fmt::format(fmt::runtime(mark), row); };
  if (const std::string direct = direct_moves(w, marks); !direct.empty())
    return fmt::format(
        "CREATE TEMP TRIGGER IF NOT EXISTS vq_totals_stamp_{} AFTER {} ON main.{} BEGIN {}"
        "UPDATE perf_line_writes SET covered = covered + 1 WHERE id = 1; END; ",
        w.name, w.event, w.table, direct);
  return fmt::format(
      "CREATE TEMP TRIGGER IF NOT EXISTS vq_totals_stamp_{} AFTER {} ON main.{} BEGIN "
      "INSERT INTO vq_stamp_moved (lines, line_marks, entries, entry_marks, party_entry_marks, items, item_marks) "
      "VALUES ({}); END; ",
      w.name, w.event, w.table,
      fmt::format(fmt::runtime(w.moves), fmt::arg("new_line", marks(kLineMark, "NEW")),
                  fmt::arg("old_line", marks(kLineMark, "OLD")), fmt::arg("new_entry", marks(kEntryMark, "NEW")),
                  fmt::arg("old_entry", marks(kEntryMark, "OLD")), fmt::arg("new_party", marks(kPartyEntryMark, "NEW")),
                  fmt::arg("old_party", marks(kPartyEntryMark, "OLD")), fmt::arg("new_item", marks(kItemMark, "NEW")),
                  fmt::arg("old_item", marks(kItemMark, "OLD"))));
}

bool on_items(const Watched& w) { return w.table == "bank_reconciliation_items"; }

}  // namespace

Result<std::optional<Stamp>> read_stamp(Connection& conn, std::string_view sql) {
  return query_one(conn, sql, [](const Statement& st) -> Result<Stamp> {
    Stamp s;
    for (auto [column, field] : {std::pair{0, &s.lines}, {1, &s.line_marks}, {2, &s.entries}, {3, &s.entry_marks}}) {
      auto v = st.get_int64(column);
      if (!v) return fail(std::move(v.error()));
      *field = *v;
    }
    if (st.column_count() == 5) {
      auto party = st.get_int64(4);
      if (!party) return fail(std::move(party.error()));
      s.day_line_marks = s.line_marks;
      s.day_entry_marks = s.entry_marks;
      s.party_line_marks = s.line_marks;
      s.party_entry_marks = *party;
      return s;
    }
    for (auto [column, field] : {std::pair{4, &s.day_line_marks}, {5, &s.day_entry_marks},
                                 {6, &s.party_line_marks}, {7, &s.party_entry_marks}}) {
      auto v = st.get_opt_int64(column);
      if (!v) return fail(std::move(v.error()));
      *field = *v;
    }
    return s;
  });
}

Status new_stamp_table(Connection& conn) {
  if (auto r = conn.exec("DROP TABLE IF EXISTS main.perf_lines_stamp"); !r) return r;
  return conn.exec(kCreateStamp);
}

Status stamp_worksheet_days(Connection& conn) {
  if (auto r = conn.exec("DROP TABLE IF EXISTS main.perf_worksheet_stamp"); !r) return r;
  if (auto r = conn.exec(kCreateWorksheetStamp); !r) return r;
  if (auto r = conn.exec(fmt::format(
          "INSERT INTO perf_worksheet_stamp (id, items, item_marks, line_marks, entry_marks) "
          "SELECT 1, f.n, f.m, s.line_marks, s.entry_marks FROM ({}) AS f, perf_lines_stamp s WHERE s.id = 1",
          kFreshItems));
      !r)
    return r;
  return conn.exec(
      "UPDATE perf_lines_stamp SET worksheet_line_marks = line_marks, worksheet_entry_marks = entry_marks "
      "WHERE id = 1");
}

namespace {

// Whether the lines' stamp has the worksheet days' pair: a stamp an earlier version made has not.
Result<bool> stamp_has_worksheet_pair(Connection& conn) {
  auto n = query_int64(conn,
                       "SELECT COUNT(*) FROM pragma_table_info('perf_lines_stamp') WHERE name IN "
                       "('worksheet_line_marks', 'worksheet_entry_marks')");
  if (!n) return fail(n.error());
  return n->value_or(0) == 2;
}

}  // namespace

Result<bool> worksheet_stamp_matches(Connection& conn) {
  auto present = query_int64(conn, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'perf_worksheet_stamp'");
  if (!present) return fail(present.error());
  if (present->value_or(0) != 1) return false;
  auto paired = stamp_has_worksheet_pair(conn);
  if (!paired || !*paired) return paired;
  // The pair compared with IS: a row written anew by a program that does not know it holds none.
  auto same = query_int64(
      conn, fmt::format("SELECT w.items = f.n AND w.item_marks = f.m AND s.worksheet_line_marks IS s.line_marks "
                        "AND s.worksheet_entry_marks IS s.entry_marks FROM perf_worksheet_stamp w, perf_lines_stamp s, "
                        "({}) AS f WHERE w.id = 1 AND s.id = 1",
                        kFreshItems));
  if (!same) return fail(same.error());
  return same->value_or(0) == 1;
}

Status stamp_from_lines(Connection& conn) {
  if (auto r = new_stamp_table(conn); !r) return r;
  if (auto r = conn.exec(fmt::format(
          "INSERT INTO perf_lines_stamp (id, lines, line_marks, entries, entry_marks, party_entry_marks) {}",
          std::string(kFreshStamp).replace(0, 6, "SELECT 1,")));
      !r)
    return r;
  if (auto r = conn.exec("UPDATE perf_lines_stamp SET day_line_marks = line_marks, day_entry_marks = entry_marks, "
                         "party_line_marks = line_marks");
      !r)
    return r;
  if (auto r = stamp_worksheet_days(conn); !r) return r;
  return cover_line_writes(conn);
}

Status stamp_nothing(Connection& conn) {
  if (auto r = new_stamp_table(conn); !r) return r;
  if (auto r = conn.exec("INSERT INTO perf_lines_stamp (id, lines, line_marks, entries, entry_marks, "
                         "day_line_marks, day_entry_marks, party_line_marks, party_entry_marks) "
                         "VALUES (1, 0, 0, 0, 0, 0, 0, 0, 0)");
      !r)
    return r;
  if (auto r = stamp_worksheet_days(conn); !r) return r;
  return cover_line_writes(conn);
}

Result<bool> line_writes_kept(Connection& conn) {
  static const std::vector<StoredTrigger> expected = [] {
    std::vector<StoredTrigger> all;
    for (const auto& w : kWatched) all.push_back({fmt::format("perf_line_writes_{}", w.name), file_writes_trigger(w)});
    return all;
  }();
  auto same = stored_triggers_are(conn, "perf_line_writes_", expected);
  if (!same || !*same) return same;
  auto table =
      query_int64(conn, "SELECT COUNT(*) FROM main.sqlite_master WHERE type = 'table' AND name = 'perf_line_writes'");
  if (!table) return fail(table.error());
  return table->value_or(0) == 1;
}

Result<bool> line_writes_covered(Connection& conn) {
  auto kept = line_writes_kept(conn);
  if (!kept || !*kept) return kept;
  auto stamps = query_int64(
      conn, "SELECT COUNT(*) FROM main.sqlite_master WHERE type = 'table' AND name IN ('perf_lines_stamp', "
            "'perf_worksheet_stamp')");
  if (!stamps) return fail(stamps.error());
  if (stamps->value_or(0) != 2) return false;
  // Also a stamp whose later pairs are empty, as a program that does not keep them leaves it
  // when it makes the totals again: the tables it does not know were not made with them.
  auto even = query_int64(
      conn, "SELECT w.writes = w.covered AND s.day_line_marks IS NOT NULL AND s.day_entry_marks IS NOT NULL AND "
            "s.party_line_marks IS NOT NULL AND s.party_entry_marks IS NOT NULL AND "
            "s.worksheet_line_marks IS NOT NULL AND s.worksheet_entry_marks IS NOT NULL AND "
            "EXISTS (SELECT 1 FROM main.perf_worksheet_stamp WHERE id = 1) "
            "FROM main.perf_line_writes w, main.perf_lines_stamp s WHERE w.id = 1 AND s.id = 1");
  if (!even) return fail(even.error());
  return even->value_or(0) == 1;
}

Status cover_line_writes(Connection& conn) {
  auto kept = line_writes_kept(conn);
  if (!kept) return fail(kept.error());
  if (auto r = conn.exec(kCreateLineWrites); !r) return r;
  if (auto r = conn.exec("INSERT OR REPLACE INTO main.perf_line_writes (id, writes, covered) VALUES (1, 0, 0)"); !r)
    return r;
  if (*kept) return {};
  // Made again whole, so that every trigger has the text this program writes.
  for (const auto& w : kWatched) {
    if (auto r = conn.exec(fmt::format("DROP TRIGGER IF EXISTS main.perf_line_writes_{}", w.name)); !r) return r;
    if (auto r = conn.exec(file_writes_trigger(w)); !r) return r;
  }
  return {};
}

namespace {

// The triggers of the watches `items` picks (the reconciliation items' or the others'), in one text
// made once for the program's life; the shared body comes with the others.
std::string own_triggers(bool items) {
  std::string sql = items ? std::string() : std::string(kStampMoved);
  for (const auto& w : kWatched)
    if (on_items(w) == items) sql += own_trigger(w);
  return sql;
}

}  // namespace

std::string_view stamp_triggers() {
  static const std::string kTriggers = own_triggers(false);
  return kTriggers;
}

std::string_view worksheet_stamp_triggers() {
  static const std::string kTriggers = own_triggers(true);
  return kTriggers;
}

}  // namespace velquorn::db::kept
