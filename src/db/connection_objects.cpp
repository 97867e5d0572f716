#include "db/connection_objects.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "db/database.h"
#include "common/ascii.h"
#include "db/all_rows.h"
#include "db/one_row.h"

namespace velquorn::db {

namespace {

std::atomic<bool> made_by_sqlite{false};

// What the modules asked for on a connection being opened, in the order they asked. By handle:
// an entry lives only while its opening runs (its GatheredObjects), so a handle freed and given
// out again never finds another's.
struct Asked {
  std::string statements;
  std::string needed_for;
};
std::mutex gathering_mutex;
std::unordered_map<const sqlite3*, std::vector<Asked>> gathering;

// Takes the statements into the connection's gathering, where one runs.
bool gathered(Connection& conn, std::string_view statements, std::string_view needed_for) {
  std::lock_guard g(gathering_mutex);
  const auto at = gathering.find(conn.raw());
  if (at == gathering.end()) return false;
  at->second.push_back({std::string(statements), std::string(needed_for)});
  return true;
}

// One statement as the temp schema table holds what it makes.
struct Row {
  std::string_view type;  // "trigger" or "view"
  std::string_view name;
  std::string_view table;  // a trigger's table or view; the view itself for a view
  bool on_main = false;    // the trigger names its table as main's
  bool instead = false;    // an INSTEAD OF trigger, which SQLite takes only on a view
  std::string sql;
  std::string_view statement;  // as given
};

constexpr std::string_view kTriggerHead = "CREATE TEMP TRIGGER IF NOT EXISTS ";
constexpr std::string_view kViewHead = "CREATE TEMP VIEW IF NOT EXISTS ";

std::string_view trimmed_end(std::string_view text) {
  while (!text.empty() && (text.back() == ';' || text.back() == ' ' || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

std::string_view word_at(std::string_view text, std::size_t at) {
  const auto end = text.find(' ', at);
  return text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

// The statements of `text`, each from one head to the next (no body holds one: bodies are of
// rows written, never of objects made); empty for text that is not of those statements alone.
std::vector<std::string_view> statements_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = text.find_first_not_of(" \n");
  if (at == std::string_view::npos) return out;
  // The next head of each kind, found again only once passed: a company's text holds a hundred
  // and more triggers and few views, and looking for the next view from every trigger read the
  // whole rest of the text each time.
  std::size_t next_trigger = text.find(kTriggerHead, at);
  std::size_t next_view = text.find(kViewHead, at);
  while (at < text.size()) {
    if (next_trigger != at && next_view != at) return {};
    if (next_trigger <= at) next_trigger = text.find(kTriggerHead, at + 1);
    if (next_view <= at) next_view = text.find(kViewHead, at + 1);
    const std::size_t next = std::min(next_trigger, next_view);
    const std::string_view statement = trimmed_end(text.substr(at, next == std::string_view::npos ? next : next - at));
    // One statement each: a trigger's ends with its END, a view's holds no semicolon.
    if (statement.starts_with(kTriggerHead) ? !statement.ends_with(" END") : statement.contains(';')) return {};
    out.push_back(statement);
    at = next;
  }
  return out;
}

// The row SQLite writes for `statement`: its text from the name on, after CREATE TRIGGER or
// CREATE VIEW. A trigger's table is the word after its first ON (before it come only its time
// and event, with the columns of an UPDATE OF).
std::optional<Row> row_of(std::string_view statement) {
  Row row;
  row.statement = statement;
  const bool trigger = statement.starts_with(kTriggerHead);
  const std::string_view rest = statement.substr(trigger ? kTriggerHead.size() : kViewHead.size());
  row.name = word_at(rest, 0);
  if (row.name.empty() || row.name.size() == rest.size()) return std::nullopt;
  row.type = trigger ? "trigger" : "view";
  row.sql = fmt::format("CREATE {} {}", trigger ? "TRIGGER" : "VIEW", rest);
  if (!trigger) {
    row.table = row.name;
    return row;
  }
  const std::string_view after_name = rest.substr(row.name.size() + 1);
  row.instead = after_name.starts_with("INSTEAD OF ");
  const auto on = after_name.find(" ON ");
  if (on == std::string_view::npos) return std::nullopt;
  std::string_view table = word_at(after_name, on + 4);
  row.on_main = table.starts_with("main.");
  if (row.on_main) table.remove_prefix(5);
  if (table.empty()) return std::nullopt;
  row.table = table;
  return row;
}

Status run_as_given(Connection& conn, const std::vector<std::string_view>& statements) {
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  for (const auto statement : statements)
    if (auto r = conn.exec(statement); !r) return r;
  return tx->commit();
}

// The names a schema holds, by kind (lower-cased: SQLite matches them without regard to ASCII
// case): what IF NOT EXISTS and a trigger's table are looked up in, read once for all the
// statements (a look-up of each in the table read it whole each time).
struct Names {
  std::unordered_set<std::string> triggers;
  std::unordered_map<std::string, bool> tables;  // true for a view
};

// `with_triggers`: the triggers too (main's are never looked up: a trigger made here is the
// connection's own, and only the temp schema's name it could clash with).
Result<Names> names_in(Connection& conn, std::string_view schema, bool with_triggers) {
  Names names;
  auto read = query_each(conn, fmt::format("SELECT type, name FROM {}.sqlite_master WHERE type IN ({}'table', 'view')",
                                           schema, with_triggers ? "'trigger', " : ""),
                         [&](const Statement& st) -> Status {
                           const std::string_view type = st.text_view(0);
                           std::string name = ascii::to_lower(st.text_view(1));
                           if (type == "trigger") names.triggers.insert(std::move(name));
                           else names.tables.emplace(std::move(name), type == "view");
                           return {};
                         });
  if (!read) return fail(read.error());
  return names;
}

// The quick way: false (with nothing left of it) where it could not be taken.
Result<bool> write_rows(Connection& conn, const std::vector<std::string_view>& statements) {
  std::vector<Row> rows;
  for (const auto statement : statements) {
    auto row = row_of(statement);
    if (!row) return false;
    rows.push_back(std::move(*row));
  }
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  sqlite3* raw = conn.raw();
  int was = 0;
  if (sqlite3_db_config(raw, SQLITE_DBCONFIG_WRITABLE_SCHEMA, -1, &was) != SQLITE_OK) return false;
  const auto writable = [&](bool on) { (void)sqlite3_db_config(raw, SQLITE_DBCONFIG_WRITABLE_SCHEMA, on ? 1 : was, nullptr); };
  bool wrote = false;
  bool taken = true;
  Status written = [&]() -> Status {
    auto temp = names_in(conn, "temp", true);
    if (!temp) return fail(temp.error());
    auto main = names_in(conn, "main", false);
    if (!main) return fail(main.error());
    for (const auto& row : rows) {
      std::string name = ascii::to_lower(row.name);
      const bool trigger = row.type == "trigger";
      // IF NOT EXISTS: a trigger of the name, or for a view a table or view of it.
      if (trigger ? temp->triggers.contains(name) : temp->tables.contains(name)) continue;
      if (trigger) {
        // Its table as SQLite looks it up: main's where it names main, else the connection's own
        // first; a view for INSTEAD OF, else a table.
        const std::string table = ascii::to_lower(row.table);
        std::optional<bool> view;
        if (const auto at = temp->tables.find(table); !row.on_main && at != temp->tables.end()) view = at->second;
        if (const auto at = main->tables.find(table); !view && at != main->tables.end()) view = at->second;
        if (!view || *view != row.instead) {
          taken = false;
          return {};
        }
        temp->triggers.insert(std::move(name));
      } else {
        temp->tables.emplace(std::move(name), true);
      }
      writable(true);
      auto inserted = execute(conn,
                              "INSERT INTO temp.sqlite_master (type, name, tbl_name, rootpage, sql) "
                              "VALUES (?1, ?2, ?3, 0, ?4)",
                              row.type, row.name, row.table, row.sql);
      writable(false);
      if (!inserted) return inserted;
      wrote = true;
    }
    return {};
  }();
  if (!written || !taken) return false;
  if (!wrote) {
    if (auto r = tx->commit(); !r) return fail(r.error());
    return true;
  }
  // A new schema version of the temp schema has every statement prepared again and its next
  // use read that schema afresh, from the rows as they are now; the count makes that use here.
  // Past the wrapper, which logs each failure: one here only sends the statements SQLite's own
  // way, whose error is the one to log.
  const auto first_value = [&](const std::string& sql) -> std::optional<std::int64_t> {
    sqlite3_stmt* st = nullptr;
    std::optional<std::int64_t> value;
    if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      const int rc = sqlite3_step(st);
      if (rc == SQLITE_ROW) value = sqlite3_column_int64(st, 0);
      else if (rc == SQLITE_DONE) value = 0;
    }
    sqlite3_finalize(st);
    return value;
  };
  const auto version = first_value("PRAGMA temp.schema_version");
  if (!version || !first_value(fmt::format("PRAGMA temp.schema_version = {}", *version + 1)) ||
      !first_value("SELECT COUNT(*) FROM temp.sqlite_master"))
    return false;
  if (auto r = tx->commit(); !r) return fail(r.error());
  return true;
}

Status make_now(Connection& conn, std::string_view text) {
  const auto statements = statements_of(text);
  if (statements.empty())
    return fail(AppError::database(fmt::format("not the connection's own triggers and views: {:.80}", text)));
  if (!made_by_sqlite.load()) {
    auto quick = write_rows(conn, statements);
    if (quick && *quick) return {};
  }
  return run_as_given(conn, statements);
}

}  // namespace

Status make_connection_objects(Connection& conn, std::string_view statements, std::string_view needed_for) {
  if (gathered(conn, statements, needed_for)) return {};
  return make_now(conn, statements);
}

GatheredObjects::GatheredObjects(Connection& conn) : conn_(conn) {
  std::lock_guard g(gathering_mutex);
  gathering[conn.raw()].clear();
}

GatheredObjects::~GatheredObjects() {
  std::lock_guard g(gathering_mutex);
  gathering.erase(conn_.raw());
}

Status GatheredObjects::make() {
  std::vector<Asked> asked;
  {
    std::lock_guard g(gathering_mutex);
    const auto at = gathering.find(conn_.raw());
    if (at == gathering.end()) return {};
    asked = std::move(at->second);
    gathering.erase(at);
  }
  if (asked.empty()) return {};
  std::string all;
  for (const auto& a : asked) {
    all += a.statements;
    all += ' ';
  }
  if (make_now(conn_, all)) return {};
  // Each module's then, as they would have had them alone: those not needed are let go.
  for (const auto& a : asked) {
    auto made = make_now(conn_, a.statements);
    if (!made && !a.needed_for.empty())
      return fail(AppError::database(fmt::format("{}: {}", a.needed_for, made.error().message)));
  }
  return {};
}

void set_connection_objects_made_by_sqlite(bool plainly) { made_by_sqlite = plainly; }

}  // namespace velquorn::db
