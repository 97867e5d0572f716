// Journal entries posted through `velquorn --serve` from several connections at once, as the page
// and its peers post them: every entry answered with an id is stored as it was sent under that id,
// every refused one left nothing, and while the program is locked a posting is refused like any
// other command and writes nothing.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatcher.h"
#include "app_serve/serving_company.h"
#include "common/json.h"
#include "db/database.h"
#include "support/books_invariants.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::app {
namespace {

namespace fs = std::filesystem;
using namespace test_serve;

// One reply of the program. Status 0 means no reply came at all; a body that isn't JSON is held as
// a discarded value.
struct Answer {
  int status = 0;
  json body;
};

class PostingServe : public ServingCompany {
 protected:
  // Runs after the base has filled in `s` and `cookie`. A fatal failure in the base only returns
  // from the base's own function, so it is checked here before the port is used.
  void SetUp() override {
    ServingCompany::SetUp();
    if (HasFatalFailure()) return;
    httplib::Client client("127.0.0.1", s.port);
    // Account ids are looked up by account number; one that isn't found stays 0 and stops the test
    // at the assertion below.
    for (const auto& a : call(client, "get_accounts", json::object()).body) {
      if (a["account_number"] == "6200") rent = a["id"].get<std::int64_t>();
      if (a["account_number"] == "1000") cash = a["id"].get<std::int64_t>();
    }
    ASSERT_TRUE(rent && cash);
  }
  // Reads the fixture and changes only the client handed in, so threads may call it at once as
  // long as each brings its own client.
  Answer call(httplib::Client& client, const std::string& name, const json& args) const {
    client.set_read_timeout(60);
    auto r = client.Post(("/ipc/" + name).c_str(), {{"Cookie", cookie}}, args.dump(), "application/json");
    if (!r) return {};
    // Parsing without exceptions matters on the poster threads, where an uncaught throw would end
    // the whole test process.
    return {r->status, json::parse(r->body, nullptr, false)};
  }

  // Rent is debited and cash credited, in that order, which the read-back relies on. Differing
  // cent amounts make the entry unbalanced; 1002 and 1003 become 10.02 and 10.03.
  json entry(const std::string& number, int debit_cents, int credit_cents) const {
    return {{"entry",
             {{"entry_number", number},
              {"entry_date", "2024-05-01"},
              {"description", "Rent " + number},
              {"is_posted", true},
              {"lines", json::array({{{"account_id", rent}, {"debit_amount", debit_cents / 100.0}},
                                     {{"account_id", cash}, {"credit_amount", credit_cents / 100.0}}})}}}};
  }

  std::int64_t rent = 0;
  std::int64_t cash = 0;
};

// The posters only record what they sent and what came back; judging waits until they have
// finished. Of a connection's eight postings, k = 2 and 5 don't balance and k = 3 and 7 repeat a
// number, so k = 0, 1, 4 and 6 should be stored: 24 of 48.
TEST_F(PostingServe, EveryAnsweredIdHoldsWhatWasSentAndEveryRefusalLeftNothing) {
  constexpr int kConnections = 6;
  constexpr int kEach = 8;
  struct Sent {
    std::string number;
    int cents;
    bool balanced;
    Answer answer;
  };
  // Sized before the threads start, so the outer vector never moves and each thread appends to its
  // own inner vector without a lock.
  std::vector<std::vector<Sent>> sent(kConnections);
  std::vector<std::thread> posters;
  for (int c = 0; c < kConnections; ++c)
    posters.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", s.port);
      for (int k = 0; k < kEach; ++k) {
        // Every third entry does not balance; every fourth repeats the connection's first number.
        const std::string number = k % 4 == 3 ? fmt::format("P-{}-0", c) : fmt::format("P-{}-{}", c, k);
        // k stays below 97, so no two postings share an amount and a mix-up between connections
        // shows. For c = 2 and k = 1 it is 1195 cents, or 11.95.
        const int cents = 1000 + 97 * c + k;
        const bool balanced = k % 3 != 2;
        Sent one{number, cents, balanced, {}};
        one.answer = call(client, "create_journal_entry", entry(number, cents, balanced ? cents : cents + 1));
        sent[c].push_back(std::move(one));
      }
    });
  // The results may be read only once the threads have ended.
  for (auto& t : posters) t.join();

  httplib::Client reader("127.0.0.1", s.port);
  std::vector<std::int64_t> ids;
  for (const auto& mine : sent)
    for (const auto& one : mine) {
      SCOPED_TRACE(one.number);
      // A connection posts in sequence, so its first "-0" entry is the original and later ones are
      // the repeats. The address tells them apart, as the number is the same.
      const bool repeated = one.number.ends_with("-0") && &one != &mine.front();
      if (!one.balanced || repeated) {
        EXPECT_EQ(one.answer.status, 400) << one.answer.body.dump();
        continue;
      }
      ASSERT_EQ(one.answer.status, 200) << one.answer.body.dump();
      ASSERT_TRUE(one.answer.body.is_number_integer()) << one.answer.body.dump();
      const std::int64_t id = one.answer.body.get<std::int64_t>();
      ids.push_back(id);
      const Answer stored = call(reader, "get_journal_entry", {{"id", id}});
      ASSERT_EQ(stored.status, 200) << stored.body.dump();
      EXPECT_EQ(stored.body["entry_number"], one.number);
      EXPECT_EQ(stored.body["description"], "Rent " + one.number);
      ASSERT_EQ(stored.body["lines"].size(), 2u) << stored.body.dump();
      EXPECT_EQ(stored.body["lines"][0]["account_id"], rent);
      EXPECT_DOUBLE_EQ(stored.body["lines"][0]["debit_amount"].get<double>(), one.cents / 100.0);
      EXPECT_EQ(stored.body["lines"][1]["account_id"], cash);
      EXPECT_DOUBLE_EQ(stored.body["lines"][1]["credit_amount"].get<double>(), one.cents / 100.0);
    }
  // Sorting brings equal ids side by side, which is what adjacent_find needs to see a duplicate.
  std::ranges::sort(ids);
  EXPECT_EQ(std::ranges::adjacent_find(ids), ids.end()) << "two postings answered with one id";

  // The server is stopped and waited for before its file is opened, so the counts are taken after
  // its last write.
  ASSERT_EQ(kill(s.child.pid, SIGTERM), 0);
  EXPECT_EQ(wait_exit(s.child.pid), 0) << read_text(dir / "stderr.txt");
  // The process has been reaped and its pid may be given to another; -1 is what a Child holds when
  // it has no process.
  s.child.pid = -1;
  auto db = db::Database::open(company_file(appdata));
  ASSERT_TRUE(db) << db.error().message;
  // Only the answered entries are in the file: the refused ones left no header and no line.
  EXPECT_EQ(test::query_int(**db, "SELECT COUNT(*) FROM journal_entries WHERE entry_number LIKE 'P-%'"),
            static_cast<std::int64_t>(ids.size()));
  // Two lines for each accepted entry, so 24 entries should give 48.
  EXPECT_EQ(test::query_int(**db, "SELECT COUNT(*) FROM journal_entry_lines l JOIN journal_entries e "
                                  "ON e.id = l.journal_entry_id WHERE e.entry_number LIKE 'P-%'"),
            static_cast<std::int64_t>(2 * ids.size()));
  EXPECT_TRUE(test::books_invariants(**db));
}

// The same kind of entry is sent while locked and again after unlocking. The second one being
// accepted shows that the lock, not the entry's shape, caused the first refusal.
TEST_F(PostingServe, ALockedProgramRefusesAPostingAndWritesNothing) {
  httplib::Client client("127.0.0.1", s.port);
  ASSERT_EQ(call(client, "enable_app_password", {{"password", "open sesame"}}).status, 200);
  ASSERT_EQ(call(client, "lock_app", json::object()).status, 200);
  const Answer refused = call(client, "create_journal_entry", entry("L-1", 5000, 5000));
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, std::string(kLockedText));

  ASSERT_EQ(call(client, "unlock_app", {{"password", "open sesame"}}).body, true);
  const Answer posted = call(client, "create_journal_entry", entry("L-2", 5000, 5000));
  ASSERT_EQ(posted.status, 200) << posted.body.dump();
  const Answer listed = call(client, "get_journal_entries", json::object());
  ASSERT_EQ(listed.status, 200);
  std::vector<std::string> numbers;
  // Finding L-2 in the listing is what gives the absence of L-1 its meaning.
  for (const auto& e : listed.body) numbers.push_back(e["entry_number"].get<std::string>());
  EXPECT_EQ(std::ranges::count(numbers, "L-1"), 0);
  EXPECT_EQ(std::ranges::count(numbers, "L-2"), 1);
}

}  // namespace
}  // namespace velquorn::app
