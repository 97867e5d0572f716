#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/error_log.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/kept_statement.h"
#include "db/one_row.h"
#include "db/outside_statement.h"
#include "db/param_query.h"
#include "db/statement_cache.h"
#include "db/stored_triggers.h"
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
  EXPECT_EQ(db.error().message, "file is not a database");
  const std::string text = from_db_error(db.error()).to_string();
  EXPECT_TRUE(text.starts_with("Your data file is damaged.")) << text;
  EXPECT_TRUE(text.ends_with("rebuild your books into a fresh file.")) << text;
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

TEST(DatabaseReader, ReadsTheBooksAsTheyStoodWhenItsTransactionFirstRead) {
  TempDir dir;
  auto db = open_tiny(dir / "a.db");
  ASSERT_TRUE(db->lock().exec("INSERT INTO items(name) VALUES ('before')"));
  auto reader = Database::open_reader(db->file());
  ASSERT_TRUE(reader) << reader.error().message;
  const auto count = [](Database& d) {
    auto c = d.lock();
    return *velquorn::db::one_row(velquorn::db::query_int64(c, "SELECT COUNT(*) FROM items"));
  };
  {
    auto c = (*reader)->lock();
    ASSERT_TRUE(c.exec("BEGIN"));
    // A header value read: the snapshot is taken here, before any table is read.
    ASSERT_TRUE(velquorn::db::query_int64(c, "PRAGMA schema_version"));
    ASSERT_TRUE(db->lock().exec("INSERT INTO items(name) VALUES ('after')"));
    EXPECT_EQ(count(**reader), 1);
    EXPECT_FALSE(c.exec("INSERT INTO items(name) VALUES ('from the reader')")) << "a reader writes nothing";
    ASSERT_TRUE(c.exec("COMMIT"));
  }
  EXPECT_EQ(count(**reader), 2);
  EXPECT_EQ(count(*db), 2);

  // A database with no file has nothing to read beside it.
  auto memory = Database::open(":memory:", {.steps = kTiny});
  ASSERT_TRUE(memory);
  EXPECT_EQ((*memory)->file(), "");
  EXPECT_FALSE(Database::open_reader((*memory)->file()));
}

TEST(DatabaseReader, ReadersAreKeptBesideTheirDatabaseAndClosedWithIt) {
  TempDir dir;
  auto db = open_tiny(dir / "a.db");
  const auto source = db->readers();
  // A setting of the connection's own marks it: a reader handed out again keeps it.
  const auto cache_size = [](Database& d) {
    auto c = d.lock();
    return *velquorn::db::one_row(velquorn::db::query_int64(c, "PRAGMA cache_size"));
  };
  const auto count = [](Database& d) {
    auto c = d.lock();
    return *velquorn::db::one_row(velquorn::db::query_int64(c, "SELECT COUNT(*) FROM items"));
  };
  {
    auto reader = source.take();
    ASSERT_TRUE(reader) << reader.error().message;
    EXPECT_EQ(count(**reader), 0);
    ASSERT_TRUE((*reader)->lock().exec("PRAGMA cache_size = 1234"));
  }
  ASSERT_TRUE(db->lock().exec("INSERT INTO items(name) VALUES ('while it was kept')"));
  {
    auto reader = source.take();
    ASSERT_TRUE(reader);
    EXPECT_EQ(cache_size(**reader), 1234) << "the reader handed back is the one handed out next";
    EXPECT_EQ(count(**reader), 1) << "and it reads what was written while it was kept";
    // Two out at once: the second is a connection of its own.
    auto second = source.take();
    ASSERT_TRUE(second);
    EXPECT_NE(cache_size(**second), 1234);
  }
  ASSERT_TRUE(db->lock().exec("INSERT INTO items(name) VALUES ('after')"));
  {
    auto reader = source.take();
    ASSERT_TRUE(reader);
    EXPECT_EQ(count(**reader), 2);
    // Closed while a reader is out: that reader still reads, and is closed when handed back.
    db.reset();
    EXPECT_EQ(count(**reader), 2);
  }
  EXPECT_FALSE(source.take()) << "a closed database hands out no reader";

  auto memory = Database::open(":memory:", {.steps = kTiny});
  ASSERT_TRUE(memory);
  EXPECT_FALSE((*memory)->readers().take()) << "a database with no file has none";
}

TEST(DatabaseClose, AVirtualTablesOwnStatementsAreLeftToItsModule) {
  TempDir dir;
  auto db = open_tiny(dir / "a.db");
  {
    auto c = db->lock();
    ASSERT_TRUE(c.exec("CREATE VIRTUAL TABLE notes USING fts5 (body);"
                       "INSERT INTO notes VALUES ('opening balance'), ('closing entry')"));
    // A search leaves the module holding statements of its own on the connection.
    EXPECT_EQ(*db::one_row(db::query_int64(c, "SELECT COUNT(*) FROM notes WHERE notes MATCH 'closing'")), 1);
  }
  // A statement still held by its owner when the database closes is the owner's to finalise.
  sqlite3_stmt* left = nullptr;
  {
    auto c = db->lock();
    ASSERT_EQ(sqlite3_prepare_v2(c.raw(), "SELECT body FROM notes", -1, &left, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(left), SQLITE_ROW);
  }
  // Under the address sanitizer a statement finalised twice fails here, and the leak check at
  // exit fails if the connection is not freed with the last statement.
  db.reset();
  sqlite3_finalize(left);
  auto again = open_tiny(dir / "a.db");
  auto c = again->lock();
  EXPECT_EQ(*db::one_row(db::query_int64(c, "SELECT COUNT(*) FROM notes WHERE notes MATCH 'opening'")), 1)
      << "the file is whole after the close";
}

TEST(Statement, NestedUseOfTheSameSqlGetsItsOwnStatement) {
  TempDir dir;
  auto db = open_tiny(dir / "a.db");
  auto c = db->lock();
  ASSERT_TRUE(c.exec("INSERT INTO items(name) VALUES ('a'), ('b'), ('c')"));
  const char* sql = "SELECT name FROM items ORDER BY id";
  {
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
  // Both back: one of them is kept, the other finalised.
  int kept = 0;
  for (sqlite3_stmt* s = sqlite3_next_stmt(c.raw(), nullptr); s; s = sqlite3_next_stmt(c.raw(), s))
    kept += std::string_view(sqlite3_sql(s)) == sql;
  EXPECT_EQ(kept, 1);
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

namespace {
// Whether the cache hands out a kept statement for this text: one that has run before (each here
// runs once on every use), where a fresh one never has.
bool handed_out_kept(db::Connection& c, const std::string& sql) {
  auto st = c.prepare(sql);
  EXPECT_TRUE(st);
  if (!st) return false;
  const bool kept = sqlite3_stmt_status(st->raw(), SQLITE_STMTSTATUS_RUN, 0) > 0;
  EXPECT_TRUE(st->step());
  return kept;
}

int live_statements(db::Connection& c) {
  int live = 0;
  for (sqlite3_stmt* s = sqlite3_next_stmt(c.raw(), nullptr); s; s = sqlite3_next_stmt(c.raw(), s))
    ++live;
  return live;
}
}  // namespace

TEST(Statement, CacheKeepsAtMostItsSizeAndDropsTheLeastRecentlyGivenBack) {
  TempDir dir;
  auto db = open_tiny(dir / "a.db");
  auto c = db->lock();
  const auto text = [](std::size_t i) { return "SELECT " + std::to_string(i); };
  const std::size_t n = db::kStatementCacheSize;
  for (std::size_t i = 0; i < n; ++i) EXPECT_FALSE(handed_out_kept(c, text(i)));
  // Using the oldest again makes it the newest, so the next new text pushes out the second.
  EXPECT_TRUE(handed_out_kept(c, text(0)));
  EXPECT_FALSE(handed_out_kept(c, text(n)));
  EXPECT_EQ(live_statements(c), static_cast<int>(n));
  EXPECT_TRUE(handed_out_kept(c, text(0)));
  EXPECT_FALSE(handed_out_kept(c, text(1))) << "the least recently given back must go first";
  // Taking text(1) back in pushed out text(2), the oldest then; the newest are all still kept.
  EXPECT_FALSE(handed_out_kept(c, text(2)));
  for (std::size_t i = n; i > n - 4; --i) EXPECT_TRUE(handed_out_kept(c, text(i))) << text(i);
  EXPECT_EQ(live_statements(c), static_cast<int>(n));
}

// Statements still stepping further up the stack while the cache turns all its room over: none
// may be finalised under its user, each goes back to be kept whatever the order, and what is kept
// is again the cache's size.
TEST(Statement, StatementsOutWhileTheCacheTurnsOverStayWholeAndComeBackKept) {
  struct Case {
    const char* name;
    std::vector<int> given_back;  // the held statements, in the order they go back
  };
  const Case cases[] = {
      {"the last taken goes back first", {2, 1, 0}},
      {"the first taken goes back first", {0, 1, 2}},
      {"the middle one goes back first", {1, 2, 0}},
  };
  const std::string texts[] = {"SELECT name FROM items ORDER BY id", "SELECT name FROM items ORDER BY id DESC",
                               "SELECT name || '!' FROM items ORDER BY id"};
  const char* second_rows[] = {"b", "a", "b!"};
  const std::size_t n = db::kStatementCacheSize;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    auto db = open_tiny(dir / "a.db");
    auto c = db->lock();
    ASSERT_TRUE(c.exec("INSERT INTO items(name) VALUES ('a'), ('b')"));
    for (const std::string& t : texts) EXPECT_FALSE(handed_out_kept(c, t));
    std::vector<std::optional<db::Statement>> held;
    std::vector<sqlite3_stmt*> raw;
    for (const std::string& t : texts) {
      auto st = c.prepare(t);
      ASSERT_TRUE(st);
      ASSERT_TRUE(*st->step());
      raw.push_back(st->raw());
      held.emplace_back(std::move(*st));
    }
    for (std::size_t i = 0; i < 2 * n; ++i) handed_out_kept(c, "SELECT " + std::to_string(i));
    for (std::size_t i = 0; i < held.size(); ++i) {
      ASSERT_TRUE(*held[i]->step()) << texts[i];
      EXPECT_EQ(*held[i]->get_text(0), second_rows[i]);
      EXPECT_EQ(held[i]->sql(), texts[i]);
    }
    for (int i : k.given_back) held[i].reset();
    EXPECT_EQ(live_statements(c), static_cast<int>(n));
    for (std::size_t i = 0; i < held.size(); ++i) {
      auto st = c.prepare(texts[i]);
      ASSERT_TRUE(st);
      EXPECT_EQ(st->raw(), raw[i]) << texts[i] << " must come back kept";
      ASSERT_TRUE(*st->step());
    }
    EXPECT_EQ(live_statements(c), static_cast<int>(n));
  }
}

TEST(Statement, AKeptStatementFollowsASchemaChange) {
  TempDir dir;
  auto db = open_tiny(dir / "a.db");
  auto c = db->lock();
  ASSERT_TRUE(c.exec("INSERT INTO items(name) VALUES ('a')"));
  const char* sql = "SELECT * FROM items";
  sqlite3_stmt* kept = nullptr;
  {
    auto st = c.prepare(sql);
    ASSERT_TRUE(st);
    ASSERT_TRUE(*st->step());
    EXPECT_EQ(st->column_count(), 4);
    kept = st->raw();
  }
  ASSERT_TRUE(c.exec("ALTER TABLE items ADD COLUMN note TEXT DEFAULT 'n'"));
  {
    auto st = c.prepare(sql);
    ASSERT_TRUE(st);
    EXPECT_EQ(st->raw(), kept);
    ASSERT_TRUE(*st->step());
    EXPECT_EQ(st->column_count(), 5);
    EXPECT_EQ(*st->get_text("note"), "n");
  }
  // With the table gone the kept statement fails, and goes back all the same; it then reads the
  // table made again under that name.
  ASSERT_TRUE(c.exec("DROP TABLE items"));
  {
    auto st = c.prepare(sql);
    ASSERT_TRUE(st);
    EXPECT_FALSE(st->step());
  }
  ASSERT_TRUE(c.exec("CREATE TABLE items(only_one TEXT); INSERT INTO items VALUES ('x')"));
  auto st = c.prepare(sql);
  ASSERT_TRUE(st);
  ASSERT_TRUE(*st->step());
  EXPECT_EQ(st->column_count(), 1);
  EXPECT_EQ(*st->get_text(0), "x");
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

TEST(Statement, ANumberThatIsNotFiniteIsNeverStored) {
  TempDir dir;
  auto db = open_tiny(dir / "a.db");
  auto c = db->lock();
  for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   std::nan("")}) {
    auto st = c.prepare("INSERT INTO items(name, price) VALUES ('a', ?1)");
    ASSERT_TRUE(st);
    st->bind(1, v);
    auto r = st->run();
    ASSERT_FALSE(r) << v;
    EXPECT_EQ(r.error().to_string(), "Validation error: A figure is not a number the books can hold");
  }
  auto st = c.prepare("INSERT INTO items(name, price) VALUES ('a', ?1)");
  ASSERT_TRUE(st);
  st->bind(1, std::numeric_limits<double>::max());
  EXPECT_TRUE(st->run()) << "a finite figure, however large, is for the layers above to bound";
  auto rows = c.prepare("SELECT COUNT(*) FROM items");
  ASSERT_TRUE(rows && *rows->step());
  EXPECT_EQ(*rows->get_int64(0), 1);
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

TEST(OneRowRead, KeepsTheRowNoRowAndAFailureApart) {
  TempDir dir;
  auto db = open_tiny(dir / "one.db");
  auto c = db->lock();
  ASSERT_TRUE(c.exec("INSERT INTO items(id, name, qty) VALUES (1, 'bolt', 3), (2, 'nut', NULL)"));
  auto qty = [](const db::Statement& st) { return st.get_int64(0); };
  const auto missing = AppError::not_found("Item not found");

  auto found = db::query_one(c, "SELECT qty FROM items WHERE id = ?1", qty, 1);
  ASSERT_TRUE(found && *found);
  EXPECT_EQ(**found, 3);
  EXPECT_EQ(db::found_or(std::move(found), missing), 3);

  auto none = db::query_one(c, "SELECT qty FROM items WHERE id = ?1", qty, 9);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_EQ(db::found_or(std::move(none), missing).error(), missing);
  EXPECT_EQ(db::one_row(db::query_int64(c, "SELECT qty FROM items WHERE id = ?1", 9)).error().kind,
            ErrorKind::NotFound);

  // A row that does not map, a failed prepare and a failed bind stay database errors: a record
  // that could not be read is never reported as missing.
  for (auto failed : {db::query_one(c, "SELECT qty FROM items WHERE id = ?1", qty, 2),
                      db::query_one(c, "SELECT qty FROM no_such_table WHERE id = ?1", qty, 1),
                      db::query_one(c, "SELECT qty FROM items WHERE id = ?1", qty, 1, 2)}) {
    ASSERT_FALSE(failed);
    EXPECT_EQ(db::found_or(std::move(failed), missing).error().kind, ErrorKind::Database);
  }
}

TEST(OrderBy, OnlyTheTablesExpressionsReachTheText) {
  const db::SortKey keys[] = {
      {"name", "i.name COLLATE NOCASE"},
      {"number", "n.sort_key", "n.tie"},
  };
  struct Case {
    std::optional<std::string> by, dir;
    std::string_view clause;
  };
  const Case cases[] = {
      {"name", "asc", " ORDER BY i.name COLLATE NOCASE ASC, i.id ASC"},
      {"name", "ASC", " ORDER BY i.name COLLATE NOCASE ASC, i.id ASC"},
      {"name", std::nullopt, " ORDER BY i.name COLLATE NOCASE DESC, i.id DESC"},
      {"name", "ascending", " ORDER BY i.name COLLATE NOCASE DESC, i.id DESC"},
      {"number", "desc", " ORDER BY n.sort_key DESC, n.tie DESC"},
      // A key the table does not hold, a column name or text meant as SQL: the default order.
      {"qty", "asc", " ORDER BY i.id DESC"},
      {"i.name; DROP TABLE items", "asc", " ORDER BY i.id DESC"},
      {std::nullopt, "asc", " ORDER BY i.id DESC"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(db::build_order_by_clause(c.by, c.dir, keys, "i.id DESC", "i.id"), c.clause)
        << c.by.value_or("(none)") << " " << c.dir.value_or("(none)");
}

// A list read whole or not at all, and a walk that stops at the first failure, its own or its
// visitor's, and says so.
TEST(ManyRowRead, ARowThatFailsFailsTheReadAndAVisitorStopsTheWalk) {
  TempDir dir;
  auto db = open_tiny(dir / "many.db");
  auto c = db->lock();
  ASSERT_TRUE(c.exec("INSERT INTO items(id, name, qty) VALUES (1, 'bolt', 3), (2, 'nut', 5), "
                     "(3, 'washer', NULL)"));
  auto qty = [](const db::Statement& st) { return st.get_int64(0); };

  auto listed = db::query_all(c, "SELECT qty FROM items WHERE id <= ?1 ORDER BY id", qty, 2);
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed, (std::vector<std::int64_t>{3, 5}));
  auto none = db::query_all(c, "SELECT qty FROM items WHERE id > ?1", qty, 9);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // The NULL in the third row fails the whole list, never a list of two.
  auto broken = db::query_all(c, "SELECT qty FROM items ORDER BY id", qty);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, ErrorKind::Database);

  std::vector<std::string> seen;
  auto st = c.prepare("SELECT name FROM items ORDER BY id");
  ASSERT_TRUE(st);
  auto walked = db::each_row(*st, [&](db::Statement& row) -> Status {
    auto name = row.get_text(0);
    if (!name) return fail(name.error());
    seen.push_back(*name);
    if (*name == "nut") return fail(AppError::validation("stop at the nut"));
    return {};
  });
  ASSERT_FALSE(walked);
  EXPECT_EQ(walked.error().message, "stop at the nut");
  EXPECT_EQ(seen, (std::vector<std::string>{"bolt", "nut"}));

  auto all = c.prepare("SELECT name FROM items ORDER BY id");
  ASSERT_TRUE(all);
  seen.clear();
  ASSERT_TRUE(db::each_row(*all, [&](db::Statement& row) -> Status {
    seen.push_back(*row.get_text(0));
    return {};
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"bolt", "nut", "washer"}));
}

// A visitor that has what it came for ends the walk: the rows after it are never read, so a row
// that would fail the read is never reached, while a failure before the stop is still the answer.
TEST(ManyRowRead, AVisitorThatSaysStopEndsTheWalkThere) {
  TempDir dir;
  auto db = open_tiny(dir / "stop.db");
  auto c = db->lock();
  ASSERT_TRUE(c.exec("INSERT INTO items(id, name, qty) VALUES (1, 'bolt', 3), (2, 'nut', 5), "
                     "(3, 'washer', NULL)"));
  struct Case {
    std::int64_t stop_at;               // the qty after which the visitor stops; 0: never
    bool ok;
    std::vector<std::int64_t> seen;
  };
  const Case cases[] = {
      {3, true, {3}},
      {5, true, {3, 5}},
      {0, false, {3, 5}},  // walks on to the NULL, which fails the read
  };
  for (const auto& k : cases) {
    std::vector<std::int64_t> seen;
    auto walked = db::query_each(
        c, "SELECT qty FROM items WHERE id >= ?1 ORDER BY id",
        [&](const db::Statement& row) -> Result<db::Walk> {
          auto qty = row.get_int64(0);
          if (!qty) return fail(qty.error());
          seen.push_back(*qty);
          return *qty == k.stop_at ? db::Walk::stop : db::Walk::on;
        },
        1);
    EXPECT_EQ(walked.has_value(), k.ok) << k.stop_at;
    EXPECT_EQ(seen, k.seen) << k.stop_at;
  }
}

// A statement kept for a batch runs with each call's values alone: a value refused in one run
// (a figure that is not a number) fails that run and is not carried into the next, and each
// insert answers its own row's id.
TEST(KeptStatement, EachRunTakesOnlyItsOwnValues) {
  TempDir dir;
  auto db = open_tiny(dir / "kept.db");
  auto c = db->lock();
  auto kept = db::KeptStatement::keep(c, "INSERT INTO items(name, qty, price) VALUES (?1, ?2, ?3)");
  ASSERT_TRUE(kept) << kept.error().message;
  auto first = kept->insert("a", 1, 1.5);
  ASSERT_TRUE(first);
  EXPECT_FALSE(kept->execute("b", 2, std::nan("")));
  auto third = kept->insert("c", 3, std::optional<double>{});
  ASSERT_TRUE(third) << third.error().message;
  EXPECT_EQ(*third, *first + 1);
  auto rows = db::query_all(c, "SELECT name || ':' || qty || ':' || coalesce(price, 'none') FROM items ORDER BY id",
                            [](const db::Statement& st) { return st.get_text(0); });
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, (std::vector<std::string>{"a:1:1.5", "c:3:none"}));
  EXPECT_FALSE(kept->execute(nullptr, 4, 0.0));  // NOT NULL: the failure is the run's answer
  EXPECT_TRUE(kept->execute("d", 4, 0.0));
}

// Bytes bound as a Blob are stored as a BLOB, NULs and all, and a column is read back by its
// stored type without a copy.
TEST(Statement, BlobsAreBoundAmongTheOtherValuesAndReadBackByType) {
  TempDir dir;
  auto db = open_tiny(dir / "blob.db");
  auto c = db->lock();
  ASSERT_TRUE(c.exec("CREATE TABLE files(id INTEGER PRIMARY KEY, name TEXT, body BLOB)"));
  const std::string bytes("%PDF\0\x01\xff end", 11);
  ASSERT_TRUE(db::execute(c, "INSERT INTO files(id, name, body) VALUES (?1, ?2, ?3)", 1, "pay.pdf",
                          db::Blob{bytes}));
  auto st = db::open_cursor(c, "SELECT id, name, body, typeof(body), NULL, 2.5 FROM files WHERE id = ?1", 1);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->column_name(2), "body");  // known before the first step
  ASSERT_TRUE(*st->step());
  EXPECT_EQ(st->column_type(0), db::ColumnType::integer);
  EXPECT_EQ(st->column_type(1), db::ColumnType::text);
  EXPECT_EQ(st->column_type(2), db::ColumnType::blob);
  EXPECT_EQ(st->column_type(4), db::ColumnType::null);
  EXPECT_EQ(st->column_type(5), db::ColumnType::real);
  EXPECT_EQ(st->text_view(1), "pay.pdf");
  EXPECT_EQ(st->blob_view(2), bytes);
  EXPECT_EQ(*st->get_text(3), "blob");
}

// A statement on a connection of another file keeps SQLite's own result code, binds its values,
// hands over its rows and counts what it changed.
TEST(OutsideStatement, BindsReadsAndKeepsSqlitesOwnFailure) {
  TempDir dir;
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2((dir / "other.db").c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr),
            SQLITE_OK);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> conn(raw, sqlite3_close_v2);
  sqlite3_extended_result_codes(raw, 1);
  EXPECT_FALSE(db::run_outside(raw, "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT NOT NULL)"));
  const db::OutsideValue first[] = {std::int64_t{1}, std::string_view("one")};
  const db::OutsideValue second[] = {std::int64_t{2}, std::string_view("two")};
  EXPECT_FALSE(db::run_outside(raw, "INSERT INTO t VALUES (?1, ?2)", first));
  EXPECT_FALSE(db::run_outside(raw, "INSERT INTO t VALUES (?1, ?2)", second));

  std::vector<std::string> seen;
  EXPECT_FALSE(db::run_outside(raw, "SELECT name, id, NULL FROM t ORDER BY id", {},
                               [&](const db::OutsideRow& row) {
                                 seen.emplace_back(row.text(0).value_or("?"));
                                 EXPECT_FALSE(row.text_only(1));  // a number, not text
                                 EXPECT_EQ(row.text(1).value_or(""), std::to_string(seen.size()));
                                 EXPECT_FALSE(row.text(2));
                               }));
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));

  std::int64_t changed = -1;
  const db::OutsideValue name[] = {std::string_view("uno")};
  EXPECT_FALSE(db::run_outside(raw, "UPDATE t SET name = ?1 WHERE id = 1", name, {}, &changed));
  EXPECT_EQ(changed, 1);

  const db::OutsideValue missing[] = {std::int64_t{3}};
  auto refused = db::run_outside(raw, "INSERT INTO t(id) VALUES (?1)", missing);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, SQLITE_CONSTRAINT_NOTNULL);
  auto unknown = db::run_outside(raw, "SELECT * FROM nowhere");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->code, SQLITE_ERROR);
  EXPECT_NE(unknown->message.find("nowhere"), std::string::npos);
}

TEST(ParamQuery, PagesAreBoundAndShareOneStatement) {
  struct Case {
    std::optional<std::int32_t> page, per_page;
    std::vector<std::int64_t> bound;  // LIMIT, OFFSET; empty: no paging at all
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, {}},
      {std::nullopt, 0, {1, 0}},
      {3, 20, {20, 40}},
      {1, std::nullopt, {50, 0}},
      {-4, 10, {10, 0}},
      // Computed wide: a far-off page is an empty page, not an overflowed offset.
      {2147483647, 2147483647, {2147483647, 4611686011984936962}},
  };
  for (const auto& k : cases) {
    db::ParamQuery q{"SELECT id FROM items WHERE name <> ?1", {std::string("x")}};
    q.paging(k.page, k.per_page);
    std::vector<std::int64_t> bound;
    for (std::size_t i = 1; i < q.params.size(); ++i) bound.push_back(std::get<std::int64_t>(q.params[i]));
    EXPECT_EQ(bound, k.bound);
    EXPECT_EQ(q.sql, k.bound.empty() ? "SELECT id FROM items WHERE name <> ?1"
                                     : "SELECT id FROM items WHERE name <> ?1 LIMIT ?2 OFFSET ?3");
  }

  // Through SQLite: every page reads the rows it should, and they all use one statement text.
  TempDir dir;
  auto db = open_tiny(dir / "pages.db");
  auto c = db->lock();
  for (int i = 1; i <= 7; ++i)
    ASSERT_TRUE(c.exec("INSERT INTO items(id, name) VALUES (" + std::to_string(i) + ", 'n')"));
  std::vector<std::int64_t> seen;
  std::string first_sql;
  for (int page = 1; page <= 4; ++page) {
    db::ParamQuery q{"SELECT id FROM items WHERE name = ?1 ORDER BY id", {std::string("n")}};
    q.paging(page, 3);
    if (page == 1) first_sql = q.sql;
    EXPECT_EQ(q.sql, first_sql);
    auto st = c.prepare(q.sql);
    ASSERT_TRUE(st);
    q.bind(*st);
    std::vector<std::int64_t> rows;
    while (*st->step()) rows.push_back(*st->get_int64(0));
    EXPECT_LE(rows.size(), 3u);
    seen.insert(seen.end(), rows.begin(), rows.end());
  }
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7}));
}

// `insert` hands back the new row's id, and a refused insert is the failure it is, not an id:
// callers link the id into other rows, so a stale id from an earlier insert would join the wrong
// rows.
TEST(Statement, InsertGivesTheNewRowIdOrTheFailure) {
  TempDir dir;
  auto db = open_tiny(dir / "a.db");
  auto c = db->lock();
  const auto first = db::insert(c, "INSERT INTO items(name, qty) VALUES (?1, ?2)", "a", 1);
  ASSERT_TRUE(first) << first.error().message;
  const auto second = db::insert(c, "INSERT INTO items(name, qty) VALUES (?1, ?2)", "b", 2);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first + 1);
  EXPECT_EQ(*db::one_row(db::query_int64(c, "SELECT qty FROM items WHERE id = ?1", *second)), 2);

  const auto refused = db::insert(c, "INSERT INTO items(name) VALUES (?1)", nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(*db::one_row(db::query_int64(c, "SELECT COUNT(*) FROM items")), 2);
}

// A kept table is trusted only while the file's triggers under its prefix are exactly its own:
// one missing, rewritten or added (in any case of letters, as SQLite's names are) is caught, and
// the prefix's '_' is not LIKE's any-character, so another table's trigger is not counted.
TEST(StoredTriggers, OnlyExactlyTheTriggersMadeUnderThePrefixAgree) {
  TempDir dir;
  auto db = open_tiny(dir / "a.db");
  auto c = db->lock();
  const auto made = [](std::string_view name, std::string_view body) {
    return db::StoredTrigger{std::string(name),
                             fmt::format("CREATE TRIGGER {} AFTER INSERT ON items BEGIN {} END", name, body)};
  };
  const std::vector<db::StoredTrigger> ours = {made("kept_a_one", "SELECT 1;"), made("kept_a_two", "SELECT 2;")};
  for (const auto& t : ours) ASSERT_TRUE(c.exec(t.sql));
  struct Step {
    std::string what, sql;
    bool agree;
  };
  const Step steps[] = {
      {"as made", "", true},
      {"another prefix that LIKE's '_' would match", made("keptXaXthree", "SELECT 3;").sql, true},
      {"one more under the prefix", made("KEPT_A_FOUR", "SELECT 4;").sql, false},
      {"that one gone again", "DROP TRIGGER KEPT_A_FOUR", true},
      {"one made otherwise",
       "DROP TRIGGER kept_a_two; " + made("kept_a_two", "SELECT 2 WHERE 0;").sql, false},
      {"that one missing", "DROP TRIGGER kept_a_two", false},
      {"made again as ours", ours[1].sql, true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    if (!s.sql.empty()) {
      ASSERT_TRUE(c.exec(s.sql));
    }
    const auto agree = db::stored_triggers_are(c, "kept_a_", ours);
    ASSERT_TRUE(agree) << agree.error().message;
    EXPECT_EQ(*agree, s.agree);
  }
}

// A file from before the register's stamps (an older program's, or one whose stamps were let go)
// lacks their table by design: its opening makes it without a fault in the log, where a user

// The unique keys and watched columns of the kept tables are written as one text, columns with
// commas between; every trigger made from them reads them through this one split.
TEST(StoredTriggers, ColumnsNamedWithCommasBetweenAreReadOneByOne) {
  const struct {
    std::string_view what, listed;
    std::vector<std::string_view> columns;
  } cases[] = {
      {"none", "", {}},
      {"only spaces", "   ", {}},
      {"one", "entry_number", {"entry_number"}},
      {"two with a space after the comma", "entry_number, external_ref", {"entry_number", "external_ref"}},
      {"two without", "entry_number,external_ref", {"entry_number", "external_ref"}},
      {"spaces on both sides", "  id ,  account_id  ", {"id", "account_id"}},
      {"a comma at the end", "payment_number,", {"payment_number"}},
      {"a comma at the start", ",payment_number", {"payment_number"}},
      {"an empty place between two", "a,, b", {"a", "b"}},
      {"commas alone", ", ,", {}},
      {"three in their order", "c, a, b", {"c", "a", "b"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(db::listed_columns(k.listed), k.columns);
  }
  // The condition made from them names each column once, in that order, and nothing for none.
  EXPECT_EQ(db::any_column_changed(" a ,b,"), "OLD.a IS NOT NEW.a OR OLD.b IS NOT NEW.b");
  EXPECT_EQ(db::any_column_changed(""), "");
}
// reading the log after an upgrade would take one for damage.
TEST(DatabaseOpen, AFileWithoutTheRegistersStampsOpensWithoutAFaultLogged) {
  TempDir dir;
  {
    auto db = test::fresh_company(dir.path());
    ASSERT_TRUE(db);
    auto c = db->lock();
    ASSERT_TRUE(c.exec("DROP TABLE perf_register_stamps"));
  }
  std::vector<std::string> logged;
  auto previous = error_log::replace_sink([&](std::string_view line) { logged.emplace_back(line); });
  auto reopened = Database::open(dir / "accounting.db");
  error_log::replace_sink(std::move(previous));
  ASSERT_TRUE(reopened) << reopened.error().message;
  EXPECT_TRUE(logged.empty()) << logged.front();
  auto c = (*reopened)->lock();
  EXPECT_EQ(pragma_text(c, "SELECT COUNT(*) FROM perf_register_stamps WHERE name = 'payees'"), "1");
}
