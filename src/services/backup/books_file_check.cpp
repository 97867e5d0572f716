#include "services/backup/books_file_check.h"

#include <sqlite3.h>

#include <algorithm>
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

// SQLite's own tables a file of ours may hold: the AUTOINCREMENT counters, and the statistics of
// ANALYZE, which only steer the planner.
bool is_allowed_internal_table(const std::string& name) {
  return name == "sqlite_sequence" || name == "sqlite_stat1" || name == "sqlite_stat4";
}

// What the program's own migrations leave at one schema version.
struct ExpectedSchema {
  std::set<SchemaObject> objects;      // every table, index, trigger and view, by its text
  std::vector<std::string> tables;     // the tables a file of that version must hold
};

std::optional<ExpectedSchema> make_expected(std::int64_t version) {
  db::Database::Options options;
  options.steps = db::schema_steps().first(static_cast<std::size_t>(version));
  auto empty = db::Database::open(":memory:", options);
  if (!empty) return std::nullopt;
  auto conn = (*empty)->lock();
  std::vector<SchemaRow> rows;
  if (read_schema_rows(conn.raw(), rows)) return std::nullopt;
  ExpectedSchema out;
  for (auto& row : rows) {
    if (is_internal(row.name)) continue;
    if (row.type == "table" && !is_derived(row.name)) out.tables.push_back(row.name);
    out.objects.emplace(std::move(row.type), std::move(row.name), std::move(row.sql));
  }
  return out;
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

// The first column of `table` holding an infinite number (SQLite reads a stored NaN as NULL), or
// none; a failure reading it as damage.
std::optional<BooksFileRefusal> find_non_finite(sqlite3* conn, const std::string& table) {
  Rows columns;
  if (auto f = run(conn, "SELECT name FROM pragma_table_info(?1)", &columns, {table}))
    return read_failure(*f);
  std::string any;
  for (const auto& c : columns.first_column)
    if (c) any += (any.empty() ? "" : " OR ") + infinite_in(*c);
  if (any.empty()) return std::nullopt;
  // One pass over the table for all its columns; the column is looked for only on a hit.
  Rows hit;
  if (auto f = run(conn, fmt::format("SELECT 1 FROM main.{} WHERE {} LIMIT 1", quoted_sql_name(table), any), &hit))
    return read_failure(*f);
  if (hit.first_column.empty()) return std::nullopt;
  for (const auto& c : columns.first_column) {
    if (!c) continue;
    Rows in_column;
    (void)run(conn, fmt::format("SELECT 1 FROM main.{} WHERE {} LIMIT 1", quoted_sql_name(table), infinite_in(*c)),
              &in_column);
    if (!in_column.first_column.empty())
      return BooksFileRefusal{BooksFileFault::non_finite, table + "." + *c};
  }
  return BooksFileRefusal{BooksFileFault::non_finite, table};
}


}  // namespace

std::optional<BooksFileRefusal> check_books_file(const fs::path& file) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  OwnConnection conn;
  conn.handle = raw;
  if (rc != SQLITE_OK)
    return BooksFileRefusal{BooksFileFault::cannot_open, raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)};
  int on = 1;
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, &on);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &on);
  sqlite3_extended_result_codes(raw, 1);
  // The schema's columns name the program's collation; its checks read them as the company does.
  db::register_natural_sort(raw);
  db::register_cents_function(raw);

  std::vector<SchemaRow> rows;
  if (auto f = read_schema_rows(raw, rows)) return read_failure(*f);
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
  std::set<std::string> tables_here;
  for (const auto& row : rows)
    if (row.type == "table") tables_here.insert(row.name);
  // A file at version 0 went through no step: it is no company of any version, whatever it holds.
  for (const auto& table : (version == 0 ? latest : expected)->tables)
    if (!tables_here.contains(table)) return BooksFileRefusal{BooksFileFault::missing_table, table};
  for (const auto& row : rows) {
    if (is_internal(row.name)) {
      // An index SQLite makes for a table's UNIQUE or PRIMARY KEY comes with the table's text.
      if (row.type == "index" && row.sql.empty()) continue;
      if (row.type == "table" && is_allowed_internal_table(row.name)) continue;
      return BooksFileRefusal{BooksFileFault::foreign_object, row.type + " " + row.name};
    }
    const SchemaObject object{row.type, row.name, row.sql};
    if (expected->objects.contains(object)) continue;
    if (is_derived(row.name) && latest->objects.contains(object)) continue;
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

  for (const auto& table : tables_here) {
    if (is_internal(table)) continue;
    if (auto found = find_non_finite(raw, table)) return found;
  }
  auto faults = db::books_faults(raw, 1);
  if (!faults) return BooksFileRefusal{BooksFileFault::unreadable, faults.error().message};
  if (!faults->empty()) return BooksFileRefusal{BooksFileFault::unsound_books, std::move(faults->front())};
  return std::nullopt;
}

}  // namespace velquorn::backup
