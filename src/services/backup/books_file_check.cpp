#include "services/backup/books_file_check.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "db/books_check.h"
#include "db/collation.h"
#include "db/database.h"
#include "db/migrations/schema_history.h"
#include "db/migrator.h"
#include "db/outside_statement.h"
#include "db/month_balances.h"
#include "services/backup/sqlite_steps.h"

namespace velquorn::backup {

namespace fs = std::filesystem;

namespace {

using SchemaObject = std::tuple<std::string, std::string, std::string>;  // type, name, sql

struct SchemaRow {
  std::string type, name, sql;
};

// The objects of the main schema as SQLite stores them, or the failure reading them.
std::optional<SqliteFailure> read_schema_rows(sqlite3* conn, std::vector<SchemaRow>& out) {
  auto failed = db::run_outside(
      conn, "SELECT type, name, coalesce(sql, '') FROM main.sqlite_master", {},
      [&](const db::OutsideRow& row) {
        auto text = [&](int i) { return std::string(row.text(i).value_or("")); };
        out.push_back({text(0), text(1), text(2)});
      });
  if (failed) return SqliteFailure{failed->code, std::move(failed->message)};
  return std::nullopt;
}

bool is_internal(const std::string& name) { return name.starts_with("sqlite_"); }
// Made when a company is opened, not by a schema step (db/perf_indexes.h and its kin).
bool is_derived(const std::string& name) { return name.starts_with("perf_"); }

// SQLite's own tables a file of ours may hold, in the very text SQLite makes them with: the
// AUTOINCREMENT counters, and the statistics of ANALYZE, which only steer the planner. Another
// text is another table under SQLite's name: a counters' table whose columns were renamed
// behind SQLite's back opens and passes the integrity check, then refuses every row added to a
// table that counts.
bool is_sqlites_own_table(const std::string& name, const std::string& sql) {
  return (name == "sqlite_sequence" && sql == "CREATE TABLE sqlite_sequence(name,seq)") ||
         (name == "sqlite_stat1" && sql == "CREATE TABLE sqlite_stat1(tbl,idx,stat)") ||
         (name == "sqlite_stat4" && sql == "CREATE TABLE sqlite_stat4(tbl,idx,neq,nlt,ndlt,sample)");
}

// What the program's own migrations leave at one schema version.
struct ExpectedSchema {
  std::set<SchemaObject> objects;      // every table, index, trigger and view, by its text
  std::vector<std::string> tables;     // the tables a file of that version must hold
};

ExpectedSchema expected_from(std::vector<SchemaRow> rows) {
  ExpectedSchema out;
  for (auto& row : rows) {
    if (is_internal(row.name)) continue;
    if (row.type == "table" && !is_derived(row.name)) out.tables.push_back(row.name);
    out.objects.emplace(std::move(row.type), std::move(row.name), std::move(row.sql));
  }
  return out;
}

std::optional<ExpectedSchema> make_expected(std::int64_t version) {
  // An older version from the recorded history: replaying its steps into an empty database
  // costs seconds, as SQLite reads the whole schema again after each table a step rewrites. The
  // program's own version is made as a company is, with the derived objects its opening adds.
  if (version < db::schema_version()) {
    if (auto recorded = db::recorded_schema(version)) {
      std::vector<SchemaRow> rows;
      rows.reserve(recorded->size());
      for (auto& object : *recorded)
        rows.push_back({std::move(object.type), std::move(object.name), std::move(object.sql)});
      return expected_from(std::move(rows));
    }
  }
  db::Database::Options options;
  options.steps = db::schema_steps().first(static_cast<std::size_t>(version));
  auto empty = db::Database::open(":memory:", options);
  if (!empty) return std::nullopt;
  auto conn = (*empty)->lock();
  std::vector<SchemaRow> rows;
  if (read_schema_rows(conn.raw(), rows)) return std::nullopt;
  return expected_from(std::move(rows));
}

// The names a schema step makes, at the program's own version. A derived object so made is no
// object of the opening's: a file of a version before its step does not hold it, and migrating
// one that does would run the step again over it (a plain CREATE then fails, and the company
// could not open).
const std::set<std::string>& step_made_names() {
  static const std::set<std::string> names = [] {
    std::set<std::string> out;
    if (auto recorded = db::recorded_schema(db::schema_version()))
      for (const auto& object : *recorded) out.insert(object.name);
    return out;
  }();
  return names;
}

// Made once per version for the life of the process: building one replays the schema steps.
std::shared_ptr<const ExpectedSchema> expected_schema(std::int64_t version) {
  static std::mutex mutex;
  static std::map<std::int64_t, std::shared_ptr<const ExpectedSchema>> made;
  std::lock_guard lock(mutex);
  auto& slot = made[version];
  if (!slot) {
    auto built = make_expected(version);
    if (!built) {
      made.erase(version);
      return nullptr;
    }
    slot = std::make_shared<const ExpectedSchema>(std::move(*built));
  }
  return slot;
}

// A name inside double quotes, as SQL text names a table or a column.
std::string quoted_sql_name(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

BooksFileRefusal read_failure(const SqliteFailure& f) {
  switch (f.code & 0xff) {
    case SQLITE_NOTADB: return {BooksFileFault::not_a_database, f.message};
    case SQLITE_CORRUPT: return {BooksFileFault::damaged, f.message};
    case SQLITE_CANTOPEN: return {BooksFileFault::cannot_open, f.message};
    default: return {BooksFileFault::unreadable, f.message};
  }
}

std::string infinite_in(const std::string& column) {
  return fmt::format("(typeof({0}) = 'real' AND abs({0}) > 1.7976931348623157e308)", quoted_sql_name(column));
}

// vq_infinite(a, b, ...): 1 when any argument is an infinite number. One call for a row's
// columns is a fraction of the statement an OR of a test per column makes, and making the
// statements is most of what the look at a file of few rows costs.
void infinite_any(sqlite3_context* context, int count, sqlite3_value** values) {
  for (int i = 0; i < count; ++i)
    if (sqlite3_value_type(values[i]) == SQLITE_FLOAT && std::isinf(sqlite3_value_double(values[i]))) {
      sqlite3_result_int(context, 1);
      return;
    }
  sqlite3_result_int(context, 0);
}

// Below SQLite's least bound on a function's arguments.
constexpr std::size_t kColumnsPerCall = 100;

// How one table is looked at for infinite numbers: its columns and the statement that finds a
// row holding one.
struct TableScan {
  std::vector<std::string> columns;
  std::string any_row;  // empty for a table of no column
};

// By the table's text. A table is looked at only once the file's schema is the program's own,
// and a table's text decides its columns, so what one file's table says holds for every file's
// table of the same text: the columns are listed once per text for the life of the process,
// and there are only as many texts as the program's versions made.
std::shared_ptr<const TableScan> scan_of(sqlite3* conn, const std::string& table, const std::string& text,
                                         std::optional<BooksFileRefusal>& failure) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, std::string>, std::shared_ptr<const TableScan>> made;
  {
    std::lock_guard lock(mutex);
    if (auto it = made.find({table, text}); it != made.end()) return it->second;
  }
  Rows columns;
  if (auto f = run(conn, "SELECT name FROM pragma_table_info(?1)", &columns, {table})) {
    failure = read_failure(*f);
    return nullptr;
  }
  auto scan = std::make_shared<TableScan>();
  for (const auto& c : columns.first_column)
    if (c) scan->columns.push_back(*c);
  std::string calls;
  for (std::size_t at = 0; at < scan->columns.size(); at += kColumnsPerCall) {
    std::string names;
    for (std::size_t i = at; i < std::min(scan->columns.size(), at + kColumnsPerCall); ++i)
      names += (names.empty() ? "" : ", ") + quoted_sql_name(scan->columns[i]);
    calls += fmt::format("{}vq_infinite({})", calls.empty() ? "" : " OR ", names);
  }
  if (!calls.empty()) scan->any_row = fmt::format("SELECT 1 FROM main.{} WHERE {} LIMIT 1", quoted_sql_name(table), calls);
  std::lock_guard lock(mutex);
  return made.try_emplace({table, text}, std::move(scan)).first->second;
}

// The first column of `table` holding an infinite number (SQLite reads a stored NaN as NULL), or
// none; a failure reading it as damage.
std::optional<BooksFileRefusal> find_non_finite(sqlite3* conn, const std::string& table, const std::string& text) {
  std::optional<BooksFileRefusal> failure;
  const auto scan = scan_of(conn, table, text, failure);
  if (!scan) return failure;
  if (scan->any_row.empty()) return std::nullopt;
  // One pass over the table for all its columns; the column is looked for only on a hit.
  Rows hit;
  if (auto f = run(conn, scan->any_row, &hit)) return read_failure(*f);
  if (hit.first_column.empty()) return std::nullopt;
  for (const auto& c : scan->columns) {
    Rows in_column;
    (void)run(conn, fmt::format("SELECT 1 FROM main.{} WHERE {} LIMIT 1", quoted_sql_name(table), infinite_in(c)),
              &in_column);
    if (!in_column.first_column.empty()) return BooksFileRefusal{BooksFileFault::non_finite, table + "." + c};
  }
  return BooksFileRefusal{BooksFileFault::non_finite, table};
}

// The header's write format (byte 18: 1 for a rollback journal, 2 for a write-ahead log). SQLite
// takes a file whose write format is above those as read-only, so the checks here, which only
// read, would let it through, and the company made of it could then not be written. No SQLite
// writes such a number: it is damage. (A read format above them SQLite refuses to read at all.)
std::optional<BooksFileRefusal> header_formats_fault(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char header[19] = {};
  if (!in.read(header, sizeof header)) return BooksFileRefusal{BooksFileFault::damaged, "the file's header is cut short"};
  const auto format = static_cast<unsigned char>(header[18]);
  if (format > 2)
    return BooksFileRefusal{BooksFileFault::damaged, fmt::format("the file's header names write format {}", format)};
  return std::nullopt;
}

}  // namespace

void forget_older_derived_objects(const fs::path& file) {
  if (::access(file.c_str(), F_OK) != 0) return;
  sqlite3* raw = nullptr;
  // Never made here: a missing file stays missing for the check to say so.
  const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  OwnConnection conn;
  conn.handle = raw;
  if (rc != SQLITE_OK) return;
  int on = 1;
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, &on);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &on);
  db::register_natural_sort(raw);
  db::register_cents_function(raw);
  std::vector<SchemaRow> rows;
  if (read_schema_rows(raw, rows)) return;
  const auto latest = expected_schema(db::schema_version());
  if (!latest) return;
  // The derived objects no schema step makes: the opening makes them all, whatever the file holds.
  std::vector<const SchemaRow*> derived;
  bool table_of_another_build = false;
  for (const auto& row : rows) {
    if (!is_derived(row.name) || step_made_names().contains(row.name)) continue;
    // An index SQLite made for a table's key goes with its table.
    if (row.sql.empty()) continue;
    derived.push_back(&row);
    if (row.type == "table" && !latest->objects.contains(SchemaObject{row.type, row.name, row.sql}))
      table_of_another_build = true;
  }
  // A kept table in another build's layout cannot be taken on with the counters and marks beside
  // it, which say which of its rows are whole (one such table dropped alone was not made again
  // where they said it was whole). Then all of them go, and the file opens as one from before
  // them: every kept table is built from the books. Otherwise only the triggers, indexes and
  // views in another text go, and the kept rows stay.
  std::vector<std::string> drops;
  for (const auto* row : derived) {
    if (!table_of_another_build && latest->objects.contains(SchemaObject{row->type, row->name, row->sql})) continue;
    if (row->type == "index" || row->type == "trigger" || row->type == "view" ||
        (table_of_another_build && row->type == "table"))
      drops.push_back(fmt::format("DROP {} IF EXISTS main.{}", row->type, quoted_sql_name(row->name)));
  }
  // Tables last: nothing then refers to what is dropped.
  std::ranges::stable_partition(drops, [](const std::string& d) { return !d.starts_with("DROP table"); });
  if (drops.empty()) return;
  if (run(raw, "BEGIN IMMEDIATE")) return;
  for (const auto& drop : drops)
    if (run(raw, drop)) {
      (void)run(raw, "ROLLBACK");
      return;
    }
  (void)run(raw, "COMMIT");
}

std::optional<BooksFileRefusal> check_books_file(const fs::path& file) {
  // Not opened read-only: SQLite leaves the CHECK constraints out of the tables of a file it
  // opened so, and its integrity check then passes rows that break them (a counters' row whose
  // id says it is the one row, changed behind its back, passed, and the company made of it
  // failed the check at its first opening). Writing nothing is the connection's own rule instead.
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  OwnConnection conn;
  conn.handle = raw;
  if (rc != SQLITE_OK)
    return BooksFileRefusal{BooksFileFault::cannot_open, raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)};
  if (sqlite3_db_readonly(raw, "main") != 0)
    return BooksFileRefusal{BooksFileFault::cannot_open, "the file may not be written, and its rows can then not all be checked"};
  if (sqlite3_exec(raw, "PRAGMA query_only = 1", nullptr, nullptr, nullptr) != SQLITE_OK)
    return BooksFileRefusal{BooksFileFault::cannot_open, sqlite3_errmsg(raw)};
  int on = 1;
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, &on);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &on);
  sqlite3_extended_result_codes(raw, 1);
  // The schema's columns name the program's collation; its checks read them as the company does.
  db::register_natural_sort(raw);
  db::register_cents_function(raw);
  // Only for the check's own statements: the file's schema may not name it.
  sqlite3_create_function_v2(raw, "vq_infinite", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                             infinite_any, nullptr, nullptr, nullptr);

  std::vector<SchemaRow> rows;
  if (auto f = read_schema_rows(raw, rows)) return read_failure(*f);
  if (auto f = header_formats_fault(file)) return f;
  const bool has_settings = std::any_of(rows.begin(), rows.end(), [](const SchemaRow& r) {
    return r.type == "table" && r.name == "company_settings";
  });
  if (!has_settings) return BooksFileRefusal{BooksFileFault::not_books, {}};

  Rows version_rows;
  if (auto f = run(raw, "PRAGMA user_version", &version_rows)) return read_failure(*f);
  std::int64_t version = 0;
  if (!version_rows.first_column.empty() && version_rows.first_column.front())
    version = std::stoll(*version_rows.first_column.front());
  if (version > db::schema_version()) return BooksFileRefusal{BooksFileFault::newer_version, {}, version};
  if (version < 0) return BooksFileRefusal{BooksFileFault::invalid_version, {}, version};

  const auto expected = expected_schema(version);
  const auto latest = expected_schema(db::schema_version());
  if (!expected || !latest)
    return BooksFileRefusal{BooksFileFault::unreadable, "the program's own schema could not be made"};
  std::map<std::string, std::string> tables_here;  // name, text
  for (const auto& row : rows)
    if (row.type == "table") tables_here.emplace(row.name, row.sql);
  // A file at version 0 went through no step: it is no company of any version, whatever it holds.
  for (const auto& table : (version == 0 ? latest : expected)->tables)
    if (!tables_here.contains(table)) return BooksFileRefusal{BooksFileFault::missing_table, table};
  for (const auto& row : rows) {
    if (is_internal(row.name)) {
      // An index SQLite makes for a table's UNIQUE or PRIMARY KEY comes with the table's text.
      if (row.type == "index" && row.sql.empty()) continue;
      if (row.type == "table" && is_sqlites_own_table(row.name, row.sql)) continue;
      return BooksFileRefusal{BooksFileFault::foreign_object, row.type + " " + row.name};
    }
    const SchemaObject object{row.type, row.name, row.sql};
    if (expected->objects.contains(object)) continue;
    // A derived object the opening makes, as this version makes it: the opening remakes it
    // whatever the file's version.
    if (is_derived(row.name) && latest->objects.contains(object) && !step_made_names().contains(row.name)) continue;
    return BooksFileRefusal{BooksFileFault::foreign_object, row.type + " " + row.name};
  }

  Rows integrity;
  if (auto f = run(raw, "PRAGMA integrity_check", &integrity))
    return BooksFileRefusal{BooksFileFault::check_failed, f->message};
  if (integrity.first_column.empty() || integrity.first_column.front() != std::optional<std::string>("ok"))
    return BooksFileRefusal{BooksFileFault::damaged,
                            integrity.first_column.empty() || !integrity.first_column.front()
                                ? std::string("the check returned no result")
                                : *integrity.first_column.front()};
  Rows broken;
  if (auto f = run(raw, "PRAGMA foreign_key_check", &broken)) return read_failure(*f);
  if (!broken.first_column.empty())
    return BooksFileRefusal{BooksFileFault::broken_links, broken.first_column.front().value_or("")};

  for (const auto& [table, text] : tables_here) {
    if (is_internal(table)) continue;
    if (auto found = find_non_finite(raw, table, text)) return found;
  }
  auto faults = db::books_faults(raw, 1);
  if (!faults) return BooksFileRefusal{BooksFileFault::unreadable, faults.error().message};
  if (!faults->empty()) return BooksFileRefusal{BooksFileFault::unsound_books, std::move(faults->front())};
  return std::nullopt;
}

}  // namespace velquorn::backup
