// The script a new company file is made from (src/db/migrations/fresh_schema_script.inc) against
// the schema steps it stands for: it must build exactly what the steps build, and be written from
// the current steps. After adding a step, VELQUORN_RECORD_SCHEMA=1 writes the script again.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "db/database.h"
#include "db/migrations/fresh_schema.h"
#include "db/one_row.h"
#include "support/company_fixture.h"
#include "support/test_paths.h"

namespace fs = std::filesystem;

namespace velquorn::db {
namespace {

// The steps stamp some first rows with the clock (DEFAULT datetime('now')). They run here on a
// clock stopped at an instant no step names, so those values can be found and written as a call
// to the clock again, and two files built at different moments compare equal.
constexpr const char* kStoppedClockVfs = "velquorn-stopped-clock";
// 1999-12-31 23:59:59 UTC in milliseconds since the Julian epoch.
constexpr sqlite3_int64 kStoppedAtMs = 211813444800000LL - 1000;
constexpr std::string_view kStoppedDay = "1999-12-31";
constexpr std::string_view kStoppedSecond = "1999-12-31 23:59:59";

void use_stopped_clock() {
  static const bool registered = [] {
    static sqlite3_vfs vfs = *sqlite3_vfs_find(nullptr);
    vfs.zName = kStoppedClockVfs;
    vfs.pNext = nullptr;
    vfs.xCurrentTime = [](sqlite3_vfs*, double* now) {
      *now = static_cast<double>(kStoppedAtMs) / 86400000.0;
      return SQLITE_OK;
    };
    vfs.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* now) {
      *now = kStoppedAtMs;
      return SQLITE_OK;
    };
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
  }();
  ASSERT_TRUE(registered);
}

// An empty file on the stopped clock: no step applied, no derived tables.
std::unique_ptr<Database> open_empty(const fs::path& file) {
  use_stopped_clock();
  auto db = Database::open(fmt::format("file:{}?vfs={}", file.string(), kStoppedClockVfs),
                           Database::Options{.steps = {}});
  EXPECT_TRUE(db.has_value()) << (db ? "" : db.error().message);
  return db ? std::move(*db) : nullptr;
}

std::vector<std::vector<std::string>> text_rows(Connection& c, const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  auto st = c.prepare(sql);
  EXPECT_TRUE(st.has_value()) << sql;
  if (!st) return rows;
  sqlite3_stmt* raw = st->raw();
  while (sqlite3_step(raw) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(raw); ++i) {
      const unsigned char* text = sqlite3_column_text(raw, i);
      row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string text_literal(std::string_view text) {
  std::string out = "'";
  for (char ch : text) {
    if (ch == '\'') out += '\'';
    out += ch;
  }
  return out + "'";
}

std::string quoted_name(std::string_view name) {
  std::string out = "\"";
  for (char ch : name) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

// One value as SQL that gives it back with the same type.
std::string value_sql(sqlite3_stmt* st, int i, const std::string& where) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
      return "NULL";
    case SQLITE_INTEGER:
      return std::to_string(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT: {
      const double d = sqlite3_column_double(st, i);
      std::string text = fmt::format("{}", d);
      if (text == "inf") return "1e999";
      if (text == "-inf") return "-1e999";
      if (text.find_first_of(".e") == std::string::npos) text += ".0";
      return text;
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(st, i));
      std::string out = "X'";
      for (int k = 0; k < sqlite3_column_bytes(st, i); ++k) out += fmt::format("{:02X}", bytes[k]);
      return out + "'";
    }
    default: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      const std::string text(p, static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
      if (text == kStoppedSecond) return "datetime('now')";
      if (text == kStoppedDay) return "date('now')";
      EXPECT_EQ(text.find(kStoppedDay), std::string::npos)
          << where << " holds the clock in a form the script cannot stamp again: " << text;
      EXPECT_EQ(text.find('\0'), std::string::npos) << where << " holds a NUL character";
      return text_literal(text);
    }
  }
}

// The file's schema and rows as the script that builds them again, every part in name order so
// that two files of the same content give the same text whatever order they were built in.
std::string script_of(Database& db) {
  auto c = db.lock();
  std::string out;
  const auto objects = [&](std::string_view type) {
    return text_rows(c, fmt::format("SELECT name, sql FROM sqlite_master WHERE type = '{}' AND sql "
                                    "IS NOT NULL AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                                    "ORDER BY name",
                                    type));
  };
  const auto tables = objects("table");
  for (const auto& t : tables) out += t[1] + ";\n";
  for (const auto& t : tables) {
    const std::string& table = t[0];
    std::vector<std::string> columns;
    int key_columns = 0;
    bool integer_key = false;
    for (const auto& col : text_rows(c, fmt::format("SELECT name, type, pk, hidden FROM "
                                                    "pragma_table_xinfo({})",
                                                    text_literal(table)))) {
      if (col[3] != "0") continue;  // generated columns are computed, not stored
      columns.push_back(quoted_name(col[0]));
      if (col[2] != "0") {
        ++key_columns;
        std::string type = col[1];
        for (char& ch : type) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        integer_key = type == "INTEGER";
      }
    }
    const bool without_rowid = t[1].find("WITHOUT ROWID") != std::string::npos;
    // A rowid that no INTEGER PRIMARY KEY names is written as well, so the rows keep their ids.
    const bool own_rowid = !without_rowid && !(key_columns == 1 && integer_key);
    std::string names;
    for (const auto& name : columns) names += (names.empty() ? "" : ", ") + name;
    const std::string select =
        fmt::format("SELECT {}{} FROM {}{}", own_rowid ? "rowid, " : "", names,
                    quoted_name(table), without_rowid ? "" : " ORDER BY rowid");
    auto st = c.prepare(select);
    EXPECT_TRUE(st.has_value()) << select;
    if (!st) continue;
    sqlite3_stmt* raw = st->raw();
    while (sqlite3_step(raw) == SQLITE_ROW) {
      std::string values;
      for (int i = 0; i < sqlite3_column_count(raw); ++i)
        values += (i ? ", " : "") + value_sql(raw, i, table);
      out += fmt::format("INSERT INTO {} ({}{}) VALUES ({});\n", quoted_name(table),
                         own_rowid ? "rowid, " : "", names, values);
    }
  }
  for (std::string_view type : {"index", "trigger", "view"})
    for (const auto& o : objects(type)) out += o[1] + ";\n";
  const auto special = text_rows(c, "SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                                    "LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
  for (const auto& s : special) {
    // Statistics from ANALYZE would need writing too; no step makes them.
    EXPECT_EQ(s[0], "sqlite_sequence") << "the script does not write " << s[0];
  }
  if (!special.empty()) {
    out += "DELETE FROM sqlite_sequence;\n";
    for (const auto& row : text_rows(c, "SELECT name, seq FROM sqlite_sequence ORDER BY name"))
      out += fmt::format("INSERT INTO sqlite_sequence (name, seq) VALUES ('{}', {});\n", row[0],
                         row[1]);
  }
  return out;
}

std::string inc_file_text(const std::string& script) {
  constexpr std::string_view kEnd = ")velquorn_schema\"";
  EXPECT_EQ(script.find(kEnd), std::string::npos);
  return fmt::format(
      "// A new company file's schema and first rows, written by tests/db/fresh_schema_test.cpp\n"
      "// from the schema steps (VELQUORN_RECORD_SCHEMA=1). Not edited by hand.\n"
      "inline constexpr int kFreshSchemaVersion = {};\n"
      "inline constexpr std::string_view kFreshSchemaScript = R\"velquorn_schema(\n{}{};\n",
      schema_version(), script, kEnd);
}

fs::path inc_file_path() {
  return fs::path(test::test_data_dir()) / ".." / ".." / "src" / "db" / "migrations" /
         "fresh_schema_script.inc";
}

TEST(FreshSchema, ScriptIsWrittenFromTheCurrentSteps) {
  test::TempDir dir;
  auto stepped = open_empty(dir.path() / "stepped.db");
  ASSERT_TRUE(stepped);
  {
    auto c = stepped->lock();
    ASSERT_TRUE(apply_migrations(c, schema_steps()).has_value());
  }
  const std::string expected = inc_file_text(script_of(*stepped));

  if (const char* record = std::getenv("VELQUORN_RECORD_SCHEMA"); record && std::string_view(record) == "1") {
    std::ofstream(inc_file_path(), std::ios::binary) << expected;
    GTEST_SKIP() << "wrote " << inc_file_path();
  }
  std::ifstream in(inc_file_path(), std::ios::binary);
  ASSERT_TRUE(in) << "cannot read " << inc_file_path();
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(fresh_schema_version(), schema_version())
      << "the new-file script is older than the steps: run the database tests with "
         "VELQUORN_RECORD_SCHEMA=1";
  EXPECT_TRUE(got.str() == expected)
      << "src/db/migrations/fresh_schema_script.inc differs from what the steps build: run the "
         "database tests with VELQUORN_RECORD_SCHEMA=1";
}

TEST(FreshSchema, ScriptBuildsWhatTheStepsBuild) {
  test::TempDir dir;
  auto stepped = open_empty(dir.path() / "stepped.db");
  auto scripted = open_empty(dir.path() / "scripted.db");
  ASSERT_TRUE(stepped && scripted);
  {
    auto c = stepped->lock();
    ASSERT_TRUE(apply_migrations(c, schema_steps()).has_value());
  }
  {
    auto c = scripted->lock();
    ASSERT_EQ(is_new_file(c), true);
    ASSERT_TRUE(create_fresh_schema(c).has_value());
    EXPECT_EQ(is_new_file(c), false);
    // Whatever steps came after the script are the steps' to add.
    ASSERT_TRUE(apply_migrations(c, schema_steps()).has_value());
    EXPECT_EQ(query_int64(c, "PRAGMA user_version")->value_or(-1), schema_version());
    EXPECT_EQ(query_int64(c, "SELECT count(*) FROM pragma_foreign_key_check")->value_or(-1), 0);
    EXPECT_EQ(text_rows(c, "PRAGMA integrity_check"),
              (std::vector<std::vector<std::string>>{{"ok"}}));
  }
  EXPECT_TRUE(script_of(*scripted) == script_of(*stepped))
      << "the new-file script builds another schema or other rows than the steps";
}

TEST(FreshSchema, NewCompanyFileIsStampedWithTodaysClockAndOlderFilesTakeTheSteps) {
  test::TempDir dir;
  const auto before = std::chrono::system_clock::now();
  auto db = Database::open(dir.path() / "new.db");
  ASSERT_TRUE(db.has_value()) << db.error().message;
  auto c = (*db)->lock();
  EXPECT_EQ(query_int64(c, "PRAGMA user_version")->value_or(-1), schema_version());
  // Stamped when the file was made, not when the script was written.
  const auto age = query_int64(
      c, "SELECT CAST(strftime('%s', 'now') AS INTEGER) - CAST(strftime('%s', created_at) AS "
         "INTEGER) FROM company_settings");
  ASSERT_TRUE(age.has_value() && age->has_value());
  const auto waited = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now() - before)
                          .count();
  EXPECT_GE(**age, 0);
  EXPECT_LE(**age, waited + 1);

  // A file some steps old is upgraded by the steps, not the script.
  auto partial = open_empty(dir.path() / "old.db");
  ASSERT_TRUE(partial);
  {
    auto pc = partial->lock();
    ASSERT_TRUE(apply_migrations(pc, schema_steps().first(100)).has_value());
  }
  partial.reset();
  auto upgraded = Database::open(fmt::format("file:{}?vfs={}", (dir.path() / "old.db").string(),
                                             kStoppedClockVfs));
  ASSERT_TRUE(upgraded.has_value()) << upgraded.error().message;
  auto uc = (*upgraded)->lock();
  EXPECT_EQ(query_int64(uc, "PRAGMA user_version")->value_or(-1), schema_version());
}

}  // namespace
}  // namespace velquorn::db
