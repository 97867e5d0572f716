// Writers marked to share a commit (db/connection_turns.h), on a tiny schema of their own: the
// first writer holds its transaction open until the next has come to wait, so that the group
// forms every time, and the second's write then stands, is refused alone, takes the whole
// transaction back, or meets a COMMIT that fails.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "support/company_fixture.h"

using namespace velquorn;
using velquorn::db::Database;
using velquorn::test::TempDir;

namespace {

// A row named 'refused' breaks a check, which takes back its own statement alone; one named
// 'taken back' makes SQLite roll the whole transaction back.
const db::MigrationStep kPosts[] = {
    {"CREATE TABLE posts(id INTEGER PRIMARY KEY, who TEXT NOT NULL CHECK (who <> 'refused'));"
     "CREATE TRIGGER posts_taken_back BEFORE INSERT ON posts WHEN NEW.who = 'taken back' "
     "BEGIN SELECT RAISE(ROLLBACK, 'taken back'); END;"},
};

// Counts the connection's commits; refuses them (SQLite then rolls back) while `veto` is set.
struct Commits {
  int count = 0;
  bool veto = false;
  static int hook(void* self) {
    auto& c = *static_cast<Commits*>(self);
    ++c.count;
    return c.veto ? 1 : 0;
  }
};

Status insert(db::Connection& c, const std::string& who) {
  return db::execute(c, "INSERT INTO posts (who) VALUES (?1)", who);
}

// Waits for another thread to reach a state the test cannot be told of otherwise.
template <class Pred>
void wait_until(Pred pred) {
  while (!pred()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::vector<std::string> rows_in_file(const std::string& file) {
  auto reader = Database::open_reader(file);
  EXPECT_TRUE(reader);
  std::vector<std::string> rows;
  if (!reader) return rows;
  auto c = (*reader)->lock();
  auto st = c.prepare("SELECT who FROM posts ORDER BY id");
  EXPECT_TRUE(st);
  while (st && st->step().value_or(false)) rows.push_back(st->get_text(0).value_or(""));
  return rows;
}

class GroupedCommits : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Database::open(dir / "posts.db", {.steps = kPosts});
    ASSERT_TRUE(opened) << opened.error().message;
    db = std::move(*opened);
    sqlite3_commit_hook(db->lock().raw(), &Commits::hook, &commits);
  }
  void TearDown() override {
    if (db) sqlite3_commit_hook(db->lock().raw(), nullptr, nullptr);
  }

  // A marked writer on a thread of its own: inserts `who`, tells `inside` once it has (when
  // given), waits for `go` (when given), then commits.
  std::future<Status> writer(std::string who, std::promise<void>* inside = nullptr,
                             std::shared_future<void> go = {}) {
    return std::async(std::launch::async, [this, who, inside, go]() -> Status {
      const db::GroupedWrites grouped;
      auto c = db->lock();
      auto tx = db::Transaction::begin(c);
      if (!tx) return fail(tx.error());
      Status wrote = insert(c, who);
      if (inside) inside->set_value();
      if (go.valid()) go.wait();
      if (!wrote) return wrote;
      return tx->commit();
    });
  }

  // The first writer holds its transaction open until the second waits for the connection, so
  // the second's write is the group's second member. Answers both outcomes.
  std::pair<Status, Status> two_in_a_group(const std::string& second) {
    std::promise<void> first_inside;
    std::promise<void> go;
    auto first = writer("first", &first_inside, go.get_future().share());
    first_inside.get_future().wait();
    auto then = writer(second);
    wait_until([&] { return db->grouped_writers_waiting() == 1; });
    go.set_value();
    Status a = first.get();
    Status b = then.get();
    return {std::move(a), std::move(b)};
  }

  TempDir dir;
  std::unique_ptr<Database> db;
  Commits commits;
};

TEST_F(GroupedCommits, TheSecondWritersOutcomeDecidesWhatStands) {
  struct Case {
    const char* second;
    bool commit_refused;
    bool first_ok;
    bool second_ok;
    std::vector<std::string> stored;
  };
  const Case cases[] = {
      // Both in one commit.
      {"second", false, true, true, {"first", "second"}},
      // A check refuses the second's insert: its savepoint alone is taken back.
      {"refused", false, true, false, {"first"}},
      // SQLite takes the whole transaction back under the second: the first's row went with it,
      // so the first may not be told it stands.
      {"taken back", false, false, false, {}},
      // The group's COMMIT itself fails: nobody's write stands.
      {"second", true, false, false, {}},
      {"refused", true, false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.second) + (c.commit_refused ? ", commit refused" : ""));
    {
      auto conn = db->lock();
      ASSERT_TRUE(conn.exec("DELETE FROM posts"));
    }
    commits.count = 0;
    commits.veto = c.commit_refused;
    auto [first, second] = two_in_a_group(c.second);
    commits.veto = false;
    EXPECT_EQ(first.has_value(), c.first_ok) << (first ? "" : first.error().message);
    EXPECT_EQ(second.has_value(), c.second_ok) << (second ? "" : second.error().message);
    EXPECT_EQ(rows_in_file(db->file()), c.stored);
    // One COMMIT for the group, none when the transaction was already taken back.
    EXPECT_EQ(commits.count, c.second == std::string("taken back") ? 0 : 1);

    // The connection is left as usable as before, to marked and unmarked writers alike.
    auto after = writer("after").get();
    EXPECT_TRUE(after) << (after ? "" : after.error().message);
    {
      auto conn = db->lock();
      EXPECT_FALSE(conn.in_transaction());
      auto tx = db::Transaction::begin(conn);
      ASSERT_TRUE(tx);
      ASSERT_TRUE(insert(conn, "plain"));
      ASSERT_TRUE(tx->commit());
    }
    auto stored = c.stored;
    stored.push_back("after");
    stored.push_back("plain");
    EXPECT_EQ(rows_in_file(db->file()), stored);
  }
}

TEST_F(GroupedCommits, AnotherThreadWaitsUntilTheGroupHasCommitted) {
  std::promise<void> first_inside, second_inside;
  std::promise<void> go_first, go_second;
  auto first = writer("first", &first_inside, go_first.get_future().share());
  first_inside.get_future().wait();
  auto second = writer("second", &second_inside, go_second.get_future().share());
  wait_until([&] { return db->grouped_writers_waiting() == 1; });
  // An unmarked reader of the same connection, arriving while the group is open.
  auto read = std::async(std::launch::async, [this] {
    auto c = db->lock();
    auto n = db::query_int64(c, "SELECT COUNT(*) FROM posts");
    return std::pair{n && *n ? **n : -1, commits.count};
  });
  wait_until([&] { return db->others_waiting() == 1; });
  // The first's turn is over with its row released into the open transaction: the connection
  // goes to the second writer, not to the reader.
  go_first.set_value();
  second_inside.get_future().wait();
  EXPECT_EQ(db->others_waiting(), 1u);
  go_second.set_value();
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  const auto [rows_seen, commits_then] = read.get();
  EXPECT_EQ(rows_seen, 2);
  EXPECT_EQ(commits_then, 1);
}

// Many marked writers and unmarked readers at once, so that groups open, are handed on, fill up
// and close while others wait on either side. Every write acknowledged is in the file and none
// refused is; no reader is ever given the connection inside a group's transaction; and every
// thread is answered (a turn handed to nobody would leave this test hanging).
TEST_F(GroupedCommits, WritersAndReadersAtOnceAllGetTheirTurnsAndNothingStrays) {
  constexpr int kWriters = 8;
  constexpr int kReaders = 3;
  constexpr int kWrites = 40;
  std::vector<std::future<std::vector<std::string>>> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(std::async(std::launch::async, [this, w] {
      const db::GroupedWrites grouped;
      std::vector<std::string> stood;
      for (int i = 0; i < kWrites; ++i) {
        // Every seventh write is refused by the check: it alone is taken back.
        const std::string who = i % 7 == 3 ? "refused" : "w" + std::to_string(w) + "." + std::to_string(i);
        auto c = db->lock();
        auto tx = db::Transaction::begin(c);
        EXPECT_TRUE(tx) << (tx ? "" : tx.error().message);
        if (!tx) continue;
        if (!insert(c, who)) continue;
        if (auto done = tx->commit(); done) {
          stood.push_back(who);
        } else {
          ADD_FAILURE() << who << ": " << done.error().message;
        }
      }
      return stood;
    }));
  }
  std::atomic<bool> writing{true};
  std::vector<std::future<int>> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.push_back(std::async(std::launch::async, [this, &writing] {
      int inside_a_group = 0;
      std::int64_t last = 0;
      while (writing.load()) {
        {
          auto c = db->lock();
          if (c.in_transaction()) ++inside_a_group;
          auto n = db::query_int64(c, "SELECT COUNT(*) FROM posts");
          EXPECT_TRUE(n && *n);
          // Rows once seen are durable: a reader never sees fewer later.
          if (n && *n) {
            EXPECT_GE(**n, last);
            last = **n;
          }
        }
        // Let go for a moment, or the readers would mostly hand the connection among themselves.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return inside_a_group;
    }));
  }
  std::vector<std::string> acknowledged;
  for (auto& w : writers) {
    auto stood = w.get();
    acknowledged.insert(acknowledged.end(), stood.begin(), stood.end());
  }
  writing = false;
  for (auto& r : readers) EXPECT_EQ(r.get(), 0);

  auto stored = rows_in_file(db->file());
  std::sort(stored.begin(), stored.end());
  std::sort(acknowledged.begin(), acknowledged.end());
  EXPECT_EQ(stored, acknowledged);
  EXPECT_EQ(std::count(stored.begin(), stored.end(), "refused"), 0);
  EXPECT_EQ(db->grouped_writers_waiting(), 0u);
  EXPECT_EQ(db->others_waiting(), 0u);
}

TEST(GroupedCommitsBeside, AConnectionBesideTheCompanysNeverGroups) {
  TempDir dir;
  {
    auto made = Database::open(dir / "posts.db", {.steps = kPosts});
    ASSERT_TRUE(made);
  }
  auto beside = Database::open_beside((dir / "posts.db").string());
  ASSERT_TRUE(beside);
  Database& db = **beside;
  std::promise<void> inside, go;
  auto first = std::async(std::launch::async, [&]() -> Status {
    const db::GroupedWrites grouped;
    auto c = db.lock();
    auto tx = db::Transaction::begin(c);
    if (!tx) return fail(tx.error());
    if (auto r = insert(c, "first"); !r) return r;
    inside.set_value();
    go.get_future().wait();
    return tx->commit();
  });
  inside.get_future().wait();
  auto second = std::async(std::launch::async, [&]() -> Status {
    const db::GroupedWrites grouped;
    auto c = db.lock();
    return insert(c, "second");
  });
  // The second waits as any other thread would, not as one that may join.
  wait_until([&] { return db.others_waiting() == 1; });
  EXPECT_EQ(db.grouped_writers_waiting(), 0u);
  go.set_value();
  // The first's commit answers on its own, before the second has had the connection.
  EXPECT_TRUE(first.get());
  EXPECT_EQ(rows_in_file(db.file()).front(), "first");
  EXPECT_TRUE(second.get());
}

}  // namespace
