/*
 * Runs short lists of migration steps against SQLite files in temporary directories and checks
 * what each opening leaves behind. The step list goes in through the options of Database::open,
 * and the result is judged by the version number in the file, its tables and rows, or its raw
 * bytes. Bare SQLite connections read or forge that version, so a check does not itself set off a
 * migration. The cases cover a new file, a current one, an older one, versions outside the list,
 * and runs that fail partway.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>

#include "common/error_log.h"
#include "db/database.h"
#include "support/company_fixture.h"

using namespace velquorn;
using velquorn::db::Database;
using velquorn::db::MigrationStep;
using velquorn::test::TempDir;

namespace {

// The version a file reaches is the number of steps applied, so this list ends at 3. Step 2 cannot
// be repeated unnoticed: its ALTER fails on a column that exists, and its INSERT would add a
// second row.
const MigrationStep kSteps[] = {
    {"CREATE TABLE a(id INTEGER PRIMARY KEY, name TEXT)"},
    {"ALTER TABLE a ADD COLUMN note TEXT; INSERT INTO a(name) VALUES ('seed')"},
    {"CREATE TABLE b(id INTEGER PRIMARY KEY, a_id INTEGER REFERENCES a(id))"},
};

std::int64_t user_version(const std::filesystem::path& file) {
  // Read with a bare connection so the check itself migrates nothing.
  sqlite3* raw = nullptr;
  sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(raw, "PRAGMA user_version", -1, &st, nullptr);
  sqlite3_step(st);
  const std::int64_t v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(raw);
  return v;
}

void set_user_version(const std::filesystem::path& file, int v) {
  sqlite3* raw = nullptr;
  sqlite3_open(file.c_str(), &raw);
  sqlite3_exec(raw, ("PRAGMA user_version = " + std::to_string(v)).c_str(), nullptr, nullptr,
               nullptr);
  sqlite3_close(raw);
}

std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Counts rows inserted, updated or deleted through this connection since it opened; a seed row
// written by an earlier opening is not included, nor are schema changes.
std::int64_t total_changes(Database& db) {
  auto c = db.lock();
  return sqlite3_total_changes64(c.raw());
}

}  // namespace

TEST(Migrations, AFreshFileReachesTheLastStep) {
  TempDir dir;
  {
    auto db = Database::open(dir / "f.db", {.steps = kSteps});
    ASSERT_TRUE(db) << db.error().message;
    auto c = (*db)->lock();
    auto st = c.prepare("SELECT name, note FROM a");
    ASSERT_TRUE(*st->step());
    EXPECT_EQ(*st->get_text(0), "seed");
  }
  EXPECT_EQ(user_version(dir / "f.db"), 3);
}

TEST(Migrations, ReopeningACurrentFileWritesNothing) {
  TempDir dir;
  { ASSERT_TRUE(Database::open(dir / "f.db", {.steps = kSteps})); }
  auto db = Database::open(dir / "f.db", {.steps = kSteps});
  ASSERT_TRUE(db);
  EXPECT_EQ(total_changes(**db), 0);
  auto c = (*db)->lock();
  EXPECT_FALSE(c.in_transaction());
}

TEST(Migrations, AnOlderFileGetsOnlyTheStepsItLacks) {
  TempDir dir;
  { ASSERT_TRUE(Database::open(dir / "f.db", {.steps = std::span(kSteps).first(2)})); }
  EXPECT_EQ(user_version(dir / "f.db"), 2);
  auto db = Database::open(dir / "f.db", {.steps = kSteps});
  ASSERT_TRUE(db) << db.error().message;
  auto c = (*db)->lock();
  auto st = c.prepare("SELECT count(*) FROM a");
  ASSERT_TRUE(*st->step());
  EXPECT_EQ(*st->get_int64(0), 1) << "step 2's seed row must not run again";
}

TEST(Migrations, TooNewOrNegativeVersionsAreRefusedAndTheFileIsUnchanged) {
  // With three steps, 4 is the first version too new, 156 is far past the end, and -1 lies below
  // the empty file's 0.
  for (int version : {4, 156, -1}) {
    TempDir dir;
    { ASSERT_TRUE(Database::open(dir / "f.db", {.steps = kSteps})); }
    set_user_version(dir / "f.db", version);
    // Taken after the forged version is written, so the comparison covers only the refused
    // opening.
    const std::string before = file_bytes(dir / "f.db");
    auto db = Database::open(dir / "f.db", {.steps = kSteps});
    ASSERT_FALSE(db) << version;
    EXPECT_TRUE(db.error().message.starts_with("migration failed: ")) << db.error().message;
    EXPECT_EQ(from_db_error(db.error()).kind, ErrorKind::Database);
    EXPECT_EQ(user_version(dir / "f.db"), version);
    EXPECT_EQ(file_bytes(dir / "f.db"), before) << version;
  }
}

TEST(Migrations, AFailingStepRollsBackTheWholeRun) {
  const MigrationStep failing[] = {
      kSteps[0],
      kSteps[1],
      {"CREATE TABLE c(id INTEGER PRIMARY KEY); ALTER TABLE a ADD COLUMN note TEXT"},
  };
  TempDir dir;
  std::string logged;
  auto previous =
      error_log::replace_sink([&](std::string_view line) { logged.append(line).append("\n"); });
  auto db = Database::open(dir / "f.db", {.steps = failing});
  // Put back before any ASSERT, which returns from the test on failure and would leave a sink
  // holding a reference to the dead local string.
  error_log::replace_sink(std::move(previous));
  ASSERT_FALSE(db);
  EXPECT_NE(db.error().message.find("step 3"), std::string::npos) << db.error().message;
  // SQLite's own words go to the log, not into the message.
  EXPECT_NE(logged.find("duplicate column name"), std::string::npos) << logged;
  EXPECT_EQ(user_version(dir / "f.db"), 0);
  // An empty step list migrates nothing, so sqlite_master shows just what the failed run left.
  auto plain = Database::open(dir / "f.db", {.steps = {}});
  ASSERT_TRUE(plain);
  auto c = (*plain)->lock();
  auto st = c.prepare("SELECT count(*) FROM sqlite_master");
  ASSERT_TRUE(*st->step());
  EXPECT_EQ(*st->get_int64(0), 0) << "no table of the failed run may remain";
}

TEST(Migrations, AFailingAfterStepRollsBackToo) {
  // Step 2's SQL is valid; its function fails because no table is named missing. The version must
  // still be 0, not 1, although step 1 has no error.
  const MigrationStep steps[] = {
      kSteps[0],
      {"INSERT INTO a(name) VALUES ('x')",
       [](db::Connection& c) -> Status { return c.exec("INSERT INTO missing VALUES (1)"); }},
  };
  TempDir dir;
  auto db = Database::open(dir / "f.db", {.steps = steps});
  ASSERT_FALSE(db);
  EXPECT_EQ(user_version(dir / "f.db"), 0);
}
