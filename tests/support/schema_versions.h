#pragma once
// Company files at earlier schema versions, for upgrade tests, and a way to compare two files'
// schema and rows.
//
// Each version is built once per test process from the closest lower version already built,
// one step per run of the migration runner, the way a file that lived through every release was
// written; tests get copies, so the pristine files are never touched.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "db/database.h"

namespace velquorn::test {

// Puts a pristine company file at schema `version` (0 to the current version) at `target`.
void copy_file_at_version(int version, const std::filesystem::path& target);

// The same, opened with the first `version` steps, so rows written through the handle land in a
// file of that version. Close the handle before opening the file with more steps.
std::unique_ptr<db::Database> open_at_version(const std::filesystem::path& file, int version);

// What an upgrade must reproduce: every sqlite_master entry (type, name, table and SQL text) and
// every row of every table. Columns that default to the clock are left out of the rows, since
// two files built a second apart differ there by design.
struct FileContents {
  std::vector<std::string> schema;                           // sorted
  std::map<std::string, std::vector<std::string>> rows;      // table -> sorted rendered rows
};
FileContents read_contents(db::Database& db);

// Human-readable differences of `actual` from `expected`, at most `limit` of them; empty when
// the two are the same.
std::vector<std::string> differences(const FileContents& expected, const FileContents& actual,
                                     std::size_t limit = 20);

// The rows of a query, each value in SQLite's own text form ("NULL" for NULL).
using TextRows = std::vector<std::vector<std::string>>;
TextRows query_rows(db::Database& db, std::string_view sql);

// Runs a batch of plain SQL (fixture rows); a failure fails the test.
void run_sql(db::Database& db, std::string_view sql);

// Runs one statement with its parameters bound to ?1, ?2, ...; returns the new row's id.
template <class... A>
std::int64_t insert_row(db::Database& db, std::string_view sql, const A&... args) {
  auto c = db.lock();
  auto st = c.prepare(sql);
  if (!st) {
    ADD_FAILURE() << st.error().message << "\n" << sql;
    return 0;
  }
  st->bind_all(args...);
  if (auto r = st->run(); !r) {
    ADD_FAILURE() << r.error().message << "\n" << sql;
    return 0;
  }
  return c.last_insert_rowid();
}

// PRAGMA user_version of a closed file, read without migrating it.
int file_user_version(const std::filesystem::path& file);

// The file's bytes (the main file only; a closed company file has no write-ahead log left).
std::string file_bytes(const std::filesystem::path& file);

}  // namespace velquorn::test
