// The server killed outright while several connections post journal entries, a few times over:
// every entry it acknowledged is in the company file afterwards, the file is intact, and the
// books balance.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_serve/serve_child.h"
#include "db/database.h"
#include "support/books_invariants.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::app {
namespace {

namespace fs = std::filesystem;
using namespace test_serve;

// Each round starts a new server on the same data folder, so later rounds run on a file that has
// already been through a kill.
constexpr int kRounds = 3;
constexpr int kConnections = 4;
// Acknowledged entries a round waits for before the kill; the posts carry on up to it.
constexpr int kAcknowledgedBeforeKill = 24;

struct Acknowledged {
  std::string number;
  std::int64_t id = 0;
};

// The amount is written from whole cents, and the two-digit padding matters: 107 gives 1.07, not
// 1.7. `number` goes in unescaped, so it must hold nothing JSON would need escaped.
std::string entry_body(const std::string& number, std::int64_t debit, std::int64_t credit,
                       int cents) {
  return fmt::format(
      R"({{"entry":{{"entry_number":"{}","entry_date":"2024-02-01","is_posted":true,"lines":[)"
      R"({{"account_id":{},"debit_amount":{}.{:02}}},{{"account_id":{},"credit_amount":{}.{:02}}}]}}}})",
      number, debit, cents / 100, cents % 100, credit, cents / 100, cents % 100);
}

TEST(ServeCrash, AcknowledgedPostsSurviveAKill) {
  test::TempDir dir;
  const fs::path appdata = dir / "appdata";
  fs::create_directories(appdata);
  // Kept across the rounds, so entries from earlier rounds are checked again after each later
  // kill.
  std::vector<Acknowledged> acknowledged;
  std::int64_t cash = 0, expense = 0;

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Serving s = start_serving(appdata, dir / "stderr.txt");
    ASSERT_GT(s.port, 0) << s.start_line << "\n" << read_text(dir / "stderr.txt");
    const std::string cookie = visit_for_cookie(s);
    ASSERT_FALSE(cookie.empty());
    // The ids are looked up once, as the later rounds use the same file.
    if (round == 0) {
      auto db = db::Database::open(company_file(appdata));
      ASSERT_TRUE(db) << db.error().message;
      cash = test::account_id(**db, "1000");
      expense = test::account_id(**db, "6200");
      ASSERT_GT(cash, 0);
      ASSERT_GT(expense, 0);
    }

    // Guards `acknowledged`, which the posters append to; the counters and flags are atomic
    // because the main thread polls them meanwhile.
    std::mutex m;
    std::atomic<int> acked = 0;
    std::atomic<bool> refused = false;
    std::atomic<int> ended = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < kConnections; ++t) {
      posters.emplace_back([&, t] {
        // Counts the thread as ended whichever way it returns.
        struct Ended {
          std::atomic<int>& n;
          ~Ended() { ++n; }
        } on_end{ended};
        httplib::Client client("127.0.0.1", s.port);
        client.set_keep_alive(true);
        client.set_read_timeout(60);
        for (int i = 0;; ++i) {
          // Round, thread and sequence together keep the number unique over the whole test.
          const std::string number = fmt::format("K{}-{}-{}", round, t, i);
          auto r = client.Post("/ipc/create_journal_entry", {{"Cookie", cookie}},
                               entry_body(number, expense, cash, 100 + i), "application/json");
          // An unanswered post may or may not have been stored, so it is left out of the record
          // and nothing is claimed about it.
          if (!r) return;  // the server is gone
          if (r->status != 200) {
            refused = true;
            ADD_FAILURE() << number << ": " << r->status << " " << r->body;
            return;
          }
          std::lock_guard g(m);
          acknowledged.push_back({number, std::stoll(r->body)});
          // Raised after the entry is recorded, so the count never runs ahead of the list.
          ++acked;
        }
      });
    }
    // A refusal, or all posters ending, also stops the wait, which could otherwise last forever.
    while (acked < kAcknowledgedBeforeKill && !refused && ended < kConnections)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Read before the kill, since afterwards every poster ends. Zero shows that all connections
    // were still posting.
    const bool posting = ended == 0;
    ASSERT_EQ(kill(s.child.pid, SIGKILL), 0);
    // Joined ahead of the assertions below: one that returned early with threads still joinable
    // would terminate the process.
    for (auto& p : posters) p.join();
    ASSERT_TRUE(posting) << "the posts stopped before the kill";
    // Also reaps the child, so the file is opened only once its process is gone.
    EXPECT_EQ(wait_exit(s.child.pid), 128 + SIGKILL);
    close(s.child.out);
    ASSERT_FALSE(refused);

    auto opened = db::Database::open(company_file(appdata));
    ASSERT_TRUE(opened) << opened.error().message;
    db::Database& db = **opened;
    EXPECT_EQ(test::query_text(db, "PRAGMA integrity_check"), "ok");
    for (const auto& a : acknowledged)
      EXPECT_EQ(test::query_text(db, "SELECT entry_number FROM journal_entries WHERE id = ?1", a.id),
                a.number);
    EXPECT_TRUE(test::books_invariants(db));
  }
  // At least 3 * 24 = 72; posts answered between the count and the kill can add more.
  EXPECT_GE(acknowledged.size(), static_cast<std::size_t>(kRounds * kAcknowledgedBeforeKill));
}

}  // namespace
}  // namespace velquorn::app
