#include "db/touched_documents.h"

#include <algorithm>

#include <fmt/format.h>

#include "db/connection_objects.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"

namespace velquorn::db {

namespace {

std::string kinds_list(const std::vector<std::string>& kinds) {
  std::string out;
  for (const auto& k : kinds) out += fmt::format("{}'{}'", out.empty() ? "" : ", ", k);
  return out;
}

// The stored triggers of one table: the document of the row written, as it was and as it is, and
// before an insert or a change of its keys the documents of the rows that write would replace.
void add_triggers(TouchedLog& log, const TouchedBy& b) {
  const auto made = [&](std::string_view what, std::string_view event, std::string_view body) {
    std::string name = fmt::format("{}_{}_{}", log.name, b.table, what);
    std::string sql = fmt::format("CREATE TRIGGER {} {} ON {} BEGIN {} END", name, event, b.table, body);
    log.triggers.push_back({std::move(name), std::move(sql)});
  };
  const auto noted = [&](std::string_view rows) {
    return fmt::format("INSERT OR IGNORE INTO {} (kind, id) VALUES {};", log.name, rows);
  };
  const auto of = [&](std::string_view row) { return fmt::format("('{}', {}.{})", b.kind, row, b.document); };
  std::string same = "id = NEW.id", keys = "id";
  for (const auto column : listed_columns(b.unique)) {
    same += fmt::format(" OR {0} = NEW.{0}", column);
    keys += fmt::format(", {}", column);
  }
  const auto replaced = [&](std::string_view but) {
    return fmt::format("INSERT OR IGNORE INTO {} (kind, id) SELECT '{}', {} FROM {} WHERE {}({});", log.name, b.kind,
                       b.document, b.table, but, same);
  };
  made("insert", "AFTER INSERT", noted(of("NEW")));
  made("delete", "AFTER DELETE", noted(of("OLD")));
  made("update", fmt::format("AFTER UPDATE OF {}", b.columns), noted(of("OLD") + ", " + of("NEW")));
  made("replaced_by_insert", "BEFORE INSERT", replaced(""));
  made("replaced_by_update", fmt::format("BEFORE UPDATE OF {}", keys), replaced("id <> OLD.id AND "));
}

// Whether the table is there as this program makes it.
Result<bool> table_stands(Connection& conn, const TouchedLog& log) {
  auto st = conn.prepare("SELECT sql FROM main.sqlite_master WHERE type = 'table' AND name = ?1");
  if (!st) return fail(st.error());
  st->bind_all(log.name);
  auto row = st->step();
  if (!row) return fail(row.error());
  return *row && st->text_view(0) == log.table;
}

// A trigger's text without the double quotes around names: renaming a table it is on, or reads,
// and back again (as a test or a schema step may) leaves it doing what it did, with those names
// quoted. The log's own texts quote nothing.
std::string unquoted(std::string_view sql) {
  std::string out;
  out.reserve(sql.size());
  for (const char c : sql)
    if (c != '"') out += c;
  return out;
}

// Whether the file's triggers of the log's name are exactly the log's, each there with its text
// (but for quoted names) and none besides.
Result<bool> triggers_stand(Connection& conn, const TouchedLog& log) {
  std::size_t seen = 0;
  bool same = true;
  auto r = query_each(
      conn, "SELECT name, sql FROM main.sqlite_master WHERE type = 'trigger' AND name LIKE ?1 ESCAPE '\\'",
      [&](const Statement& st) -> Status {
        ++seen;
        const std::string_view name = st.text_view(0);
        const auto it = std::find_if(log.triggers.begin(), log.triggers.end(),
                                     [&](const StoredTrigger& t) { return t.name == name; });
        if (it == log.triggers.end() || unquoted(st.text_view(1)) != it->sql) same = false;
        return {};
      },
      literal_like_prefix(log.prefix));
  if (!r) return fail(r.error());
  return same && seen == log.triggers.size();
}

// Each statement of `sql` (none holds a semicolon of its own) run through the connection's cache
// of prepared statements: the notes are made good at most notices, by the same long statements.
Status run_cached(Connection& conn, std::string_view sql) {
  for (std::size_t at = 0; at < sql.size();) {
    auto end = sql.find(';', at);
    if (end == std::string_view::npos) end = sql.size();
    std::string_view statement = sql.substr(at, end - at);
    at = end + 1;
    while (!statement.empty() && statement.front() == ' ') statement.remove_prefix(1);
    if (statement.empty()) continue;
    auto st = conn.prepare(statement);
    if (!st) return fail(st.error());
    for (;;) {
      auto row = st->step();
      if (!row) return fail(row.error());
      if (!*row) break;
    }
  }
  return {};
}

}  // namespace

TouchedLog touched_log(std::string_view kept, std::string_view connection_prefix, std::span<const TouchedBy> by) {
  TouchedLog log;
  log.name = fmt::format("{}_touched", kept);
  log.table = fmt::format(
      "CREATE TABLE {} (kind TEXT NOT NULL, id INTEGER NOT NULL, PRIMARY KEY (kind, id)) WITHOUT ROWID", log.name);
  log.prefix = fmt::format("{}_", kept);
  for (const auto& b : by) {
    if (std::find(log.kinds.begin(), log.kinds.end(), b.kind) == log.kinds.end()) log.kinds.emplace_back(b.kind);
    add_triggers(log, b);
  }
  // A note of the log's own kinds is this connection's write, kept by its triggers; the note that
  // the log cannot tell is let through.
  log.passed_by = fmt::format(
      "CREATE TEMP TRIGGER IF NOT EXISTS {}touched_passed_by BEFORE INSERT ON main.{} WHEN NEW.kind IN ({}) "
      "BEGIN SELECT RAISE(IGNORE); END;",
      connection_prefix, log.name, kinds_list(log.kinds));
  return log;
}

Result<TouchedNotes> read_touched_notes(Connection& conn, const TouchedLog& log, std::int64_t bound) {
  TouchedNotes out;
  auto table = table_stands(conn, log);
  if (!table) return fail(table.error());
  if (!*table) return out;
  auto triggers = triggers_stand(conn, log);
  if (!triggers) return fail(triggers.error());
  if (!*triggers) return out;
  out.stands = true;
  const std::string kinds = kinds_list(log.kinds);
  auto st = conn.prepare(fmt::format("SELECT (SELECT COUNT(*) FROM (SELECT 1 FROM main.{0} WHERE kind IN ({1}) LIMIT "
                                     "?1)), EXISTS (SELECT 1 FROM main.{0} WHERE kind NOT IN ({1}))",
                                     log.name, kinds));
  if (!st) return fail(st.error());
  st->bind_all(bound + 1);
  auto row = st->step();
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::database("the log of touched documents could not be counted"));
  auto notes = st->get_int64(0);
  auto others = st->get_int64(1);
  if (!notes) return fail(notes.error());
  if (!others) return fail(others.error());
  out.notes = *notes;
  out.cannot_tell = *others != 0;
  return out;
}

std::string touched_ids(const TouchedLog& log, std::string_view kind) {
  return fmt::format("SELECT id FROM main.{} WHERE kind = '{}'", log.name, kind);
}

Status make_touched_log_afresh(Connection& conn, const TouchedLog& log) {
  auto table = table_stands(conn, log);
  if (!table) return fail(table.error());
  if (!*table) {
    // Not as made (garbled, or an earlier shape): its notes cannot be read, and the table is about
    // to be filled from the books anyway.
    if (auto r = conn.exec(fmt::format("DROP TABLE IF EXISTS main.{}", log.name)); !r) return r;
    if (auto r = conn.exec(log.table); !r) return r;
  }
  auto triggers = triggers_stand(conn, log);
  if (!triggers) return fail(triggers.error());
  if (!*triggers) {
    // Every trigger of the name, this program's or not, made again: one besides them could move
    // the notes the others make.
    auto names = stored_trigger_names(conn, log.prefix);
    if (!names) return fail(names.error());
    for (const auto& name : *names)
      if (auto r = conn.exec(fmt::format("DROP TRIGGER IF EXISTS main.\"{}\"", name)); !r) return r;
    for (const auto& t : log.triggers)
      if (auto r = conn.exec(t.sql); !r) return r;
  }
  return conn.exec(fmt::format("DELETE FROM main.{}", log.name));
}

Status note_touched_all(Connection& conn, const TouchedLog& log) {
  auto there = query_int64(conn, "SELECT COUNT(*) FROM main.sqlite_master WHERE type = 'table' AND name = ?1",
                           log.name);
  if (!there) return fail(there.error());
  if (there->value_or(0) == 0) return {};
  return conn.exec(
      fmt::format("INSERT OR IGNORE INTO main.{} (kind, id) VALUES ('{}', 0)", log.name, kTouchedAll));
}

Status recheck_by_touched(Connection& conn, const TouchedLog& log, std::int64_t bound, std::string_view made_good,
                          Status (*fill)(Connection&), std::string_view connection_triggers) {
  {
    // Looked at in a read, which holds no other writer back: most commits touch no document.
    auto tx = Transaction::begin(conn, "BEGIN");
    if (!tx) return fail(tx.error());
    auto notes = read_touched_notes(conn, log, bound);
    if (!notes) return fail(notes.error());
    // This connection's triggers are made at its opening and kept from then on: nothing to make.
    if (notes->nothing_noted()) return tx->commit();
  }
  {
    auto tx = Transaction::begin(conn, "BEGIN IMMEDIATE");
    if (!tx) return fail(tx.error());
    // Read again under the write lock: another writer may have noted more meanwhile.
    auto notes = read_touched_notes(conn, log, bound);
    if (!notes) return fail(notes.error());
    if (!notes->nothing_noted()) {
      if (notes->tell(bound)) {
        if (auto r = run_cached(conn, made_good); !r) return r;
        if (auto r = conn.exec(fmt::format("DELETE FROM main.{}", log.name)); !r) return r;
      } else if (auto r = fill(conn); !r) {
        return r;
      }
    }
    if (auto r = tx->commit(); !r) return r;
  }
  // Where another program dropped the log's table, this connection's TEMP trigger on it is left
  // behind and takes the table made again here; SQLite's next reading of the temp schema then
  // meets it twice and fails once ("malformed database schema"), the one after reads it whole.
  if (auto r = make_connection_objects(conn, connection_triggers); r) return r;
  return make_connection_objects(conn, connection_triggers);
}

}  // namespace velquorn::db
