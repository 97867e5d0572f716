#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "db/database.h"
#include "support/company_fixture.h"

using namespace velquorn;
using velquorn::db::Database;
using velquorn::test::TempDir;

namespace {
// A tiny schema so these tests do not depend on the company schema.
const db::MigrationStep kTiny[] = {
    {"CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT NOT NULL, qty INTEGER, price REAL)"},
};

std::unique_ptr<Database> open_tiny(const std::filesystem::path& p) {
  auto db = Database::open(p, {.steps = kTiny});
  EXPECT_TRUE(db) << (db ? "" : db.error().message);
  return db ? std::move(*db) : nullptr;
}

std::string pragma_text(db::Connection& c, const char* sql) {
  auto st = c.prepare(sql);
  EXPECT_TRUE(st);
  EXPECT_TRUE(*st->step());
  if (st->is_null(0)) return "NULL";
  auto t = st->get_text(0);
  if (t) return *t;
  return std::to_string(*st->get_int64(0));
}
}  // namespace

TEST(DatabaseOpen, SetsForeignKeysAndWriteAheadLog) {
  TempDir dir;
  auto db = open_tiny(dir / "a.db");
  auto c = db->lock();
  EXPECT_EQ(pragma_text(c, "PRAGMA foreign_keys"), "1");
  EXPECT_EQ(pragma_text(c, "PRAGMA journal_mode"), "wal");
  EXPECT_TRUE(std::filesystem::exists(dir / "a.db-wal"));
}

TEST(DatabaseOpen, ATextFileGivesTheDamagedFileMessage) {
  TempDir dir;
  {
    std::ofstream f(dir / "notes.db");
    f << "These are my notes, not a database. They are long enough to fill a header page or "
         "at least to look like something other than an empty file to SQLite.\n";
  }
  auto db = Database::open(dir / "notes.db");
  ASSERT_FALSE(db);
  const std::string text = from_db_error(db.error()).to_string();
  EXPECT_TRUE(text.starts_with("Your data file is damaged.")) << text;
  EXPECT_TRUE(text.ends_with("(SQLite reported: file is not a database)")) << text;
}

TEST(DatabaseOpen, APathWithANulIsRefused) {
  auto db = Database::open(std::string("bad\0name.db", 11));
  ASSERT_FALSE(db);
}

TEST(DatabaseLock, SameThreadReentersAndOtherThreadsWait) {
  TempDir dir;
  auto db = open_tiny(dir / "a.db");
  auto outer = db->lock();
  {
    auto inner = db->lock();  // must not deadlock
    ASSERT_TRUE(inner.exec("INSERT INTO items(name) VALUES ('a')"));
  }
  std::atomic<bool> got{false};
  std::thread other([&] {
    auto c = db->lock();
    got = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(got.load()) << "another thread took the lock while it was held";
  { auto drop = std::move(outer); }
  other.join();
  EXPECT_TRUE(got.load());
}

TEST(DatabaseOpen, TwoHandlesOnOneFileBothWork) {
  TempDir dir;
  auto a = open_tiny(dir / "shared.db");
  auto b = open_tiny(dir / "shared.db");
  {
    auto c = a->lock();
    ASSERT_TRUE(c.exec("INSERT INTO items(name) VALUES ('from a')"));
  }
  auto c = b->lock();
  auto st = c.prepare("SELECT name FROM items");
  ASSERT_TRUE(st);
  ASSERT_TRUE(*st->step());
  EXPECT_EQ(*st->get_text(0), "from a");
}

TEST(Statement, NestedUseOfTheSameSqlGetsItsOwnStatement) {
  TempDir dir;
  auto db = open_tiny(dir / "a.db");
  auto c = db->lock();
  ASSERT_TRUE(c.exec("INSERT INTO items(name) VALUES ('a'), ('b'), ('c')"));
  const char* sql = "SELECT name FROM items ORDER BY id";
  auto outer = c.prepare(sql);
  ASSERT_TRUE(outer);
  ASSERT_TRUE(*outer->step());
  EXPECT_EQ(*outer->get_text(0), "a");
  {
    // A nested call with the same text while the outer one is mid-way.
    auto inner = c.prepare(sql);
    ASSERT_TRUE(inner);
    EXPECT_NE(inner->raw(), outer->raw());
    int n = 0;
    while (*inner->step()) ++n;
    EXPECT_EQ(n, 3);
  }
  ASSERT_TRUE(*outer->step());
  EXPECT_EQ(*outer->get_text(0), "b");
}

TEST(Statement, ReturnedStatementsAreResetCachedAndReused) {
  TempDir dir;
  auto db = open_tiny(dir / "a.db");
  auto c = db->lock();
  sqlite3_stmt* first = nullptr;
  {
    auto st = c.prepare("SELECT ?1");
    ASSERT_TRUE(st);
    st->bind(1, std::int64_t{5});
    ASSERT_TRUE(*st->step());
    first = st->raw();
  }
  auto again = c.prepare("SELECT ?1");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->raw(), first);
  ASSERT_TRUE(*again->step());
  EXPECT_TRUE(again->is_null(0)) << "bindings must be cleared when a statement goes back";
}

TEST(Statement, CacheHoldsAtMostSixteen) {
  TempDir dir;
  auto db = open_tiny(dir / "a.db");
  auto c = db->lock();
  std::vector<sqlite3_stmt*> raw;
  for (int i = 0; i < 20; ++i) {
    auto st = c.prepare("SELECT " + std::to_string(i));
    ASSERT_TRUE(st);
  }
  int live = 0;
  for (sqlite3_stmt* s = sqlite3_next_stmt(c.raw(), nullptr); s; s = sqlite3_next_stmt(c.raw(), s))
    ++live;
  EXPECT_EQ(live, 16);
}

TEST(Statement, TypedReadsCheckTheStoredType) {
  TempDir dir;
  auto db = open_tiny(dir / "a.db");
  auto c = db->lock();
  ASSERT_TRUE(c.exec("INSERT INTO items(name, qty, price) VALUES ('a', 3, 2.5), "
                     "('b', NULL, 4), ('c', 5000000000, 'x')"));
  auto st = c.prepare("SELECT name, qty, price FROM items ORDER BY id");
  ASSERT_TRUE(st);

  ASSERT_TRUE(*st->step());
  EXPECT_EQ(*st->get_int32("qty"), 3);
  EXPECT_EQ(*st->get_real("price"), 2.5);
  EXPECT_FALSE(st->get_int64(0)) << "TEXT read as INTEGER";
  EXPECT_FALSE(st->get_int64(2)) << "REAL read as INTEGER";

  ASSERT_TRUE(*st->step());
  EXPECT_FALSE(st->get_int64(1)) << "NULL in a required field";
  EXPECT_EQ(*st->get_opt_int64(1), std::nullopt);
  EXPECT_EQ(*st->get_real(2), 4.0) << "an amount accepts INTEGER";

  ASSERT_TRUE(*st->step());
  EXPECT_EQ(*st->get_int64(1), 5000000000);
  auto narrow = st->get_int32(1);
  ASSERT_FALSE(narrow);
  EXPECT_EQ(narrow.error().kind, ErrorKind::Database);
  EXPECT_FALSE(st->get_real(2)) << "TEXT read as REAL";
  EXPECT_FALSE(st->get_text("missing"));
}

TEST(Transaction, RollsBackUnlessCommittedAndNestsAsSavepoints) {
  TempDir dir;
  auto db = open_tiny(dir / "a.db");
  auto c = db->lock();
  auto count = [&] {
    auto st = c.prepare("SELECT count(*) FROM items");
    (void)*st->step();
    return *st->get_int64(0);
  };
  {
    auto tx = db::Transaction::begin(c);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(c.exec("INSERT INTO items(name) VALUES ('dropped')"));
  }
  EXPECT_EQ(count(), 0);
  {
    auto outer = db::Transaction::begin(c);
    ASSERT_TRUE(outer);
    ASSERT_TRUE(c.exec("INSERT INTO items(name) VALUES ('kept')"));
    {
      auto inner = db::Transaction::begin(c);
      ASSERT_TRUE(inner);
      ASSERT_TRUE(c.exec("INSERT INTO items(name) VALUES ('inner dropped')"));
    }
    ASSERT_TRUE(outer->commit());
  }
  EXPECT_EQ(count(), 1);
  EXPECT_FALSE(c.in_transaction());
}
