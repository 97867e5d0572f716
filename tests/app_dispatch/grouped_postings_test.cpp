// Many callers posting journal entries through the dispatcher at once, where the postings share
// durable commits (db/connection_turns.h): every entry a caller was told is posted is in the file
// once it is opened again, every refused one left nothing, and the books still hold.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/commands.h"
#include "app/dispatcher.h"
#include "db/one_row.h"
#include "support/books_invariants.h"
#include "support/command_fixture.h"

namespace velquorn::test {
namespace {

class GroupedPostings : public CommandDbTest {
 protected:
  void SetUp() override {
    CommandDbTest::SetUp();
    ASSERT_TRUE(db);
    app::register_all_commands(table);
    table.freeze();
    rent = account("6200");
    cash = account("1000");
  }

  json entry(const std::string& number, double amount) const {
    return json{{"entry_number", number},
                {"entry_date", "2024-05-01"},
                {"description", "Rent"},
                {"is_posted", true},
                {"lines", json::array({{{"account_id", rent}, {"debit_amount", amount}},
                                       {{"account_id", cash}, {"credit_amount", amount}}})}};
  }

  static std::future<app::CommandReply> send(app::Dispatcher& d, json args) {
    auto p = std::make_shared<std::promise<app::CommandReply>>();
    auto f = p->get_future();
    app::CommandCall c;
    c.name = "create_journal_entry";
    c.payload = std::move(args);
    c.respond = [p](app::CommandReply r) { p->set_value(std::move(r)); };
    EXPECT_TRUE(d.dispatch_command(std::move(c)));
    return f;
  }

  std::int64_t rent = 0;
  std::int64_t cash = 0;
};

int count_commit(void* commits) {
  ++*static_cast<int*>(commits);
  return 0;
}

TEST_F(GroupedPostings, EveryAcknowledgedEntryIsInTheFileAndEveryRefusedOneLeftNothing) {
  constexpr int kCallers = 8;
  constexpr int kEach = 4;
  // Every caller's last entry takes a number another caller's first has: whichever comes second
  // is refused inside its hold of the connection, amid the others' writes.
  const auto number = [](int caller, int k) {
    return k == kEach - 1 ? fmt::format("G-{}-0", (caller + 1) % kCallers) : fmt::format("G-{}-{}", caller, k);
  };
  int commits = 0;
  sqlite3_commit_hook(db->lock().raw(), &count_commit, &commits);

  struct Posted {
    std::string number;
    double amount;
    app::CommandReply reply;
  };
  std::vector<std::vector<Posted>> posted(kCallers);
  {
    app::Dispatcher d(table, states, kCallers + 2);
    // Opens a group and holds it until every caller waits for the connection, so that the
    // postings meet in it.
    std::promise<void> holding;
    auto holder = std::async(std::launch::async, [&]() -> Status {
      const db::GroupedWrites grouped;
      auto c = db->lock();
      auto tx = db::Transaction::begin(c);
      holding.set_value();
      if (!tx) return fail(tx.error());
      while (db->grouped_writers_waiting() < kCallers) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return tx->commit();
    });
    holding.get_future().wait();
    std::vector<std::thread> callers;
    for (int caller = 0; caller < kCallers; ++caller) {
      callers.emplace_back([&, caller] {
        for (int k = 0; k < kEach; ++k) {
          const double amount = 100 + caller * 10 + k;
          auto reply = send(d, {{"entry", entry(number(caller, k), amount)}}).get();
          posted[caller].push_back({number(caller, k), amount, std::move(reply)});
        }
      });
    }
    for (auto& t : callers) t.join();
    EXPECT_TRUE(holder.get());
  }
  sqlite3_commit_hook(db->lock().raw(), nullptr, nullptr);

  const std::filesystem::path file = db->path();
  db.reset();
  auto reopened = db::Database::open(file);
  ASSERT_TRUE(reopened) << reopened.error().message;
  db = std::move(*reopened);
  auto c = db->lock();
  int acknowledged = 0;
  for (const auto& mine : posted) {
    for (const auto& p : mine) {
      SCOPED_TRACE(p.number);
      const auto stored = db::query_int64(
          c, "SELECT COUNT(*) FROM journal_entries e WHERE e.entry_number = ?1 AND "
             "(SELECT SUM(debit_amount) FROM journal_entry_lines WHERE journal_entry_id = e.id) = ?2",
          p.number, p.amount);
      ASSERT_TRUE(stored && *stored);
      if (p.reply.ok) {
        ++acknowledged;
        const std::int64_t id = std::stoll(p.reply.body);
        EXPECT_EQ(**stored, 1);
        EXPECT_EQ(db::query_int64(c, "SELECT COUNT(*) FROM journal_entries WHERE id = ?1 AND entry_number = ?2", id,
                                  p.number)
                      .value_or(std::nullopt),
                  1);
      } else {
        EXPECT_EQ(**stored, 0) << p.reply.body;
      }
    }
  }
  // Each taken number is posted once: one of each pair of callers sharing it was refused.
  EXPECT_EQ(acknowledged, kCallers * (kEach - 1));
  EXPECT_EQ(db::query_int64(c, "SELECT COUNT(*) FROM journal_entries").value_or(std::nullopt), acknowledged);
  // The postings met: fewer commits than entries posted.
  EXPECT_LT(commits, acknowledged);
  RecordProperty("commits", commits);
  EXPECT_TRUE(books_invariants(*db));
}

}  // namespace
}  // namespace velquorn::test
