// The connection's own triggers and views: every module's made at a company's opening, objects
// that run also for statements prepared before them, each statement of a text its own, and
// SQLite's own refusals, with nothing made, where it refuses.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_log.h"
#include "db/connection_objects.h"
#include "db/database.h"
#include "db/one_row.h"
#include "support/company_fixture.h"
#include "support/schema_versions.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

const db::MigrationStep kTiny[] = {
    {"CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT); CREATE TABLE seen (what TEXT)"},
};

std::unique_ptr<db::Database> open_tiny(const std::filesystem::path& file) {
  auto db = db::Database::open(file, {.steps = kTiny});
  EXPECT_TRUE(db) << (db ? "" : db.error().message);
  return db ? std::move(*db) : nullptr;
}

constexpr std::string_view kTempRows =
    "SELECT type || ' ' || name || ' ' || tbl_name || ' ' || rootpage || ' ' || COALESCE(sql, '-') "
    "FROM temp.sqlite_master ORDER BY rowid";

std::vector<std::string> temp_rows(db::Database& db) {
  std::vector<std::string> rows;
  for (const auto& row : query_rows(db, std::string(kTempRows))) rows.push_back(row.empty() ? "" : row[0]);
  return rows;
}

TEST(ConnectionObjects, AnOpenedCompanyHoldsEveryModulesObjectsOnceAndNoneInTheFile) {
  TempDir dir;
  std::vector<std::string> first;
  {
    auto db = fresh_company(dir.path(), "books.db");
    ASSERT_TRUE(db);
    first = temp_rows(*db);
  }
  // Every module's triggers are there (a hundred and more), and opening the file again makes the
  // same ones, in the same order, without any of them reaching the file.
  EXPECT_GT(first.size(), 100u);
  auto again = db::Database::open(dir / "books.db");
  ASSERT_TRUE(again);
  EXPECT_EQ(temp_rows(**again), first);
  EXPECT_EQ(query_int(**again, "SELECT COUNT(*) FROM main.sqlite_master WHERE type = 'trigger' AND name LIKE 'vq\\_%' ESCAPE '\\'"), 0);
}

TEST(ConnectionObjects, ObjectsRunForStatementsPreparedBeforeThemAndAreMadeOnce) {
  TempDir dir;
  auto db = open_tiny(dir / "a.db");
  ASSERT_TRUE(db);
  auto c = db->lock();
  // Prepared, run and given back to the cache before any trigger exists.
  ASSERT_TRUE(db::execute(c, "INSERT INTO items (name) VALUES (?1)", "before"));
  constexpr std::string_view kObjects =
      "CREATE TEMP VIEW IF NOT EXISTS vq_named (what) AS SELECT NULL WHERE 0; "
      "CREATE TEMP TRIGGER IF NOT EXISTS vq_named_seen INSTEAD OF INSERT ON vq_named BEGIN "
      "INSERT INTO seen (what) VALUES ('named ' || NEW.what); END; "
      "CREATE TEMP TRIGGER IF NOT EXISTS vq_items_insert AFTER INSERT ON main.items BEGIN "
      "INSERT INTO vq_named (what) VALUES (NEW.name); END";
  ASSERT_TRUE(db::make_connection_objects(c, kObjects));
  ASSERT_TRUE(db::make_connection_objects(c, kObjects));
  ASSERT_TRUE(db::execute(c, "INSERT INTO items (name) VALUES (?1)", "after"));
  EXPECT_EQ(query_text(*db, "SELECT group_concat(what, ',') FROM seen"), "named after");
  EXPECT_EQ(temp_rows(*db), (std::vector<std::string>{
                                "view vq_named vq_named 0 CREATE VIEW vq_named (what) AS SELECT NULL WHERE 0",
                                "trigger vq_named_seen vq_named 0 CREATE TRIGGER vq_named_seen INSTEAD OF INSERT ON "
                                "vq_named BEGIN INSERT INTO seen (what) VALUES ('named ' || NEW.what); END",
                                "trigger vq_items_insert items 0 CREATE TRIGGER vq_items_insert AFTER INSERT ON "
                                "main.items BEGIN INSERT INTO vq_named (what) VALUES (NEW.name); END",
                            }));
}

TEST(ConnectionObjects, ViewsAndTriggersInAnyOrderAreEachTheirOwnStatement) {
  constexpr std::string_view kView = "CREATE TEMP VIEW IF NOT EXISTS vq_v{0} (what) AS SELECT {0}";
  constexpr std::string_view kTrigger =
      "CREATE TEMP TRIGGER IF NOT EXISTS vq_t{0} AFTER INSERT ON main.items BEGIN "
      "INSERT INTO seen (what) VALUES ('{0} ' || NEW.name); END";
  // Each text's statements in order: v for a view, t for a trigger; the separator between them.
  const struct {
    std::string_view kinds;
    std::string_view between;
  } cases[] = {
      {"v", ""}, {"t", ";"}, {"vvv", "; "}, {"ttt", ";\n"}, {"tvt", " "}, {"vtv", "; "}, {"ttvttv", ";"},
      {"vvtt", "\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kinds);
    std::string text = "\n ";
    for (std::size_t i = 0; i < k.kinds.size(); ++i) {
      if (i > 0) text += k.between;
      text += fmt::format(fmt::runtime(k.kinds[i] == 'v' ? kView : kTrigger), i);
    }
    text += ";\n";
    TempDir dir;
    auto db = open_tiny(dir / "a.db");
    ASSERT_TRUE(db);
    {
      auto c = db->lock();
      ASSERT_TRUE(db::make_connection_objects(c, text));
      ASSERT_TRUE(db::execute(c, "INSERT INTO items (name) VALUES (?1)", "x"));
    }
    EXPECT_EQ(temp_rows(*db).size(), k.kinds.size());
    // Each trigger ran once, in the order made.
    std::string fired;
    for (std::size_t i = 0; i < k.kinds.size(); ++i)
      if (k.kinds[i] == 't') fired += fmt::format("{}{} x", fired.empty() ? "" : ",", i);
    EXPECT_EQ(query_text(*db, "SELECT COALESCE(group_concat(what, ','), '') FROM seen ORDER BY rowid").value_or("?"),
              fired);
  }
}

TEST(ConnectionObjects, WhatSqliteRefusesIsRefusedWithItsOwnErrorAndNothingOfItMade) {
  // `error`: what the log says (the page is told a sentence of the program's own).
  const struct {
    std::string_view statements;
    std::string_view error;
  } cases[] = {
      // A table not there, which a reading of the rows alone would pass over.
      {"CREATE TEMP TRIGGER IF NOT EXISTS vq_a AFTER INSERT ON main.items BEGIN SELECT 1; END; "
       "CREATE TEMP TRIGGER IF NOT EXISTS vq_b AFTER INSERT ON main.gone BEGIN SELECT 1; END",
       "no such table: main.gone"},
      // A time the table does not take.
      {"CREATE TEMP TRIGGER IF NOT EXISTS vq_a AFTER INSERT ON main.items BEGIN SELECT 1; END; "
       "CREATE TEMP TRIGGER IF NOT EXISTS vq_b INSTEAD OF INSERT ON main.items BEGIN SELECT 1; END",
       "cannot create INSTEAD OF trigger on table: main.items"},
      // A body SQLite cannot read.
      {"CREATE TEMP VIEW IF NOT EXISTS vq_v (x) AS SELECT 1; "
       "CREATE TEMP TRIGGER IF NOT EXISTS vq_a AFTER INSERT ON main.items BEGIN SELEC 1; END",
       "syntax error"},
      // Text of other statements.
      {"CREATE TEMP TRIGGER IF NOT EXISTS vq_a AFTER INSERT ON main.items BEGIN SELECT 1; END; DROP TABLE items",
       "not the connection's own triggers and views"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.statements);
    TempDir dir;
    auto db = open_tiny(dir / "a.db");
    ASSERT_TRUE(db);
    auto c = db->lock();
    std::string logged;
    auto previous = error_log::replace_sink([&](std::string_view line) { (logged += line) += '\n'; });
    auto made = db::make_connection_objects(c, k.statements);
    error_log::replace_sink(std::move(previous));
    ASSERT_FALSE(made);
    EXPECT_NE((logged + made.error().message).find(k.error), std::string::npos) << logged << made.error().message;
    // Only SQLite's refusal: nothing that reads as a damaged file.
    EXPECT_EQ(logged.find("malformed"), std::string::npos) << logged;
    EXPECT_TRUE(temp_rows(*db).empty());
    // The connection goes on as before.
    ASSERT_TRUE(db::execute(c, "INSERT INTO items (name) VALUES (?1)", "x"));
    EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM items"), 1);
    EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM seen"), 0);
  }
}

}  // namespace
}  // namespace velquorn::test
