// The recorded schema history (src/db/migrations/schema_history.inc) against the steps it stands
// for: at every version it must give back exactly the rows of sqlite_master the steps leave, in
// SQLite's order. After adding a step, VELQUORN_RECORD_SCHEMA=1 writes it again.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "db/database.h"
#include "db/migrations/schema_history.h"
#include "db/migrator.h"
#include "support/company_fixture.h"
#include "support/test_paths.h"

namespace fs = std::filesystem;

namespace velquorn::db {
namespace recorded_history_test {

struct Row {
  std::int64_t rowid;
  std::string type, name, sql;
  bool operator==(const Row&) const = default;
};
using Snapshot = std::vector<Row>;

// sqlite_master as a scan lists it, SQLite's own rows left out as the history leaves them out.
Snapshot snapshot(Connection& c) {
  Snapshot out;
  auto st = c.prepare("SELECT rowid, type, name, coalesce(sql, '') FROM main.sqlite_master");
  EXPECT_TRUE(st.has_value());
  if (!st) return out;
  sqlite3_stmt* raw = st->raw();
  const auto text = [&](int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(raw, i));
    return std::string(p ? p : "");
  };
  while (sqlite3_step(raw) == SQLITE_ROW) {
    Row row{sqlite3_column_int64(raw, 0), text(1), text(2), text(3)};
    if (!row.name.starts_with("sqlite_")) out.push_back(std::move(row));
  }
  return out;
}

std::vector<std::tuple<std::string, std::string, std::string>> objects_of(const Snapshot& rows) {
  std::vector<std::tuple<std::string, std::string, std::string>> out;
  for (const auto& r : rows) out.emplace_back(r.type, r.name, r.sql);
  return out;
}

std::vector<std::tuple<std::string, std::string, std::string>> objects_of(const std::vector<RecordedObject>& rows) {
  std::vector<std::tuple<std::string, std::string, std::string>> out;
  for (const auto& r : rows) out.emplace_back(r.type, r.name, r.sql);
  return out;
}

// The snapshot after each step, from version 0 on: each step its own run of the runner, as a file
// that lived through every release had them.
std::vector<Snapshot> every_version(const fs::path& file) {
  std::vector<Snapshot> out;
  auto db = Database::open(file, Database::Options{.steps = {}});
  EXPECT_TRUE(db.has_value()) << (db ? "" : db.error().message);
  if (!db) return out;
  auto c = (*db)->lock();
  EXPECT_TRUE(c.exec("PRAGMA synchronous = OFF").has_value());
  out.push_back(snapshot(c));
  for (std::size_t k = 1; k <= schema_steps().size(); ++k) {
    auto applied = apply_migrations(c, schema_steps().first(k));
    EXPECT_TRUE(applied.has_value()) << "step " << k << ": " << (applied ? "" : applied.error().message);
    if (!applied) return {};
    out.push_back(snapshot(c));
  }
  return out;
}

std::string raw_literal(std::string_view text) {
  constexpr std::string_view kEnd = ")vq_schema\"";
  EXPECT_EQ(text.find(kEnd), std::string_view::npos) << text;
  return fmt::format("R\"vq_schema({}{}", text, kEnd);
}

// The rows each version changes: those new or different by rowid, and those gone.
std::string history_file_text(const std::vector<Snapshot>& versions) {
  std::string changes;
  for (std::size_t v = 1; v < versions.size(); ++v) {
    const auto& before = versions[v - 1];
    const auto& after = versions[v];
    const auto find = [](const Snapshot& rows, std::int64_t rowid) -> const Row* {
      for (const auto& r : rows)
        if (r.rowid == rowid) return &r;
      return nullptr;
    };
    for (const auto& r : before)
      if (!find(after, r.rowid)) changes += fmt::format("    {{{}, {}, {{}}, {{}}, {{}}}},\n", v, r.rowid);
    for (const auto& r : after) {
      const Row* was = find(before, r.rowid);
      if (was && *was == r) continue;
      changes += fmt::format("    {{{}, {}, {}, {},\n     {}}},\n", v, r.rowid, raw_literal(r.type),
                             raw_literal(r.name), raw_literal(r.sql));
    }
  }
  if (changes.empty()) changes = "    {0, 0, {}, {}, {}},\n";
  return fmt::format(
      "// The rows of sqlite_master each schema step changes, written by\n"
      "// tests/db/schema_history_test.cpp from the steps (VELQUORN_RECORD_SCHEMA=1). Not edited by hand.\n"
      "inline constexpr int kRecordedSchemaVersion = {};\n"
      "inline constexpr SchemaChange kSchemaChanges[] = {{\n{}}};\n",
      versions.size() - 1, changes);
}

fs::path history_file_path() {
  return fs::path(test::test_data_dir()) / ".." / ".." / "src" / "db" / "migrations" / "schema_history.inc";
}

TEST(SchemaHistory, GivesBackWhatTheStepsLeaveAtEveryVersion) {
  test::TempDir dir;
  const auto versions = every_version(dir.path() / "stepped.db");
  ASSERT_EQ(versions.size(), schema_steps().size() + 1);

  if (const char* record = std::getenv("VELQUORN_RECORD_SCHEMA"); record && std::string_view(record) == "1") {
    std::ofstream(history_file_path(), std::ios::binary) << history_file_text(versions);
    GTEST_SKIP() << "wrote " << history_file_path();
  }
  ASSERT_EQ(recorded_schema_version(), schema_version())
      << "the schema history is older than the steps: run the database tests with VELQUORN_RECORD_SCHEMA=1";
  for (std::size_t v = 0; v < versions.size(); ++v) {
    const auto recorded = recorded_schema(static_cast<std::int64_t>(v));
    ASSERT_TRUE(recorded.has_value()) << "version " << v;
    // The first version that differs says which step's record is wrong.
    ASSERT_EQ(objects_of(*recorded), objects_of(versions[v]))
        << "version " << v << ": src/db/migrations/schema_history.inc differs from what the steps build; run the "
           "database tests with VELQUORN_RECORD_SCHEMA=1";
  }
  for (const std::int64_t beyond : {std::int64_t{-1}, static_cast<std::int64_t>(versions.size())})
    EXPECT_FALSE(recorded_schema(beyond).has_value()) << beyond;
}

// All the steps up to a version run in one go, as an old file meets a newer program, leave the
// same rows as one step at a time.
TEST(SchemaHistory, StepsRunInOneGoLeaveTheSameRows) {
  for (const std::size_t version : {std::size_t{1}, std::size_t{118}}) {
    auto db = Database::open(":memory:", Database::Options{.steps = schema_steps().first(version)});
    ASSERT_TRUE(db.has_value()) << db.error().message;
    auto c = (*db)->lock();
    const auto recorded = recorded_schema(static_cast<std::int64_t>(version));
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(objects_of(*recorded), objects_of(snapshot(c))) << "version " << version;
  }
}

}  // namespace recorded_history_test
}  // namespace velquorn::db
