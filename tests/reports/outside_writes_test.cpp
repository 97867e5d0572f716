// Lines another program commits while the company is open: every statement read through the
// dispatcher after that commit equals the plain sum of the lines, not the totals kept before it.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "app/command_table.h"
#include "app/commands.h"
#include "app/dispatcher.h"
#include "common/money.h"
#include "db/month_balances.h"
#include "db/totals_build_steps.h"
#include "services/security/session_secrets.h"
#include "support/bare_write.h"
#include "support/books_invariants.h"
#include "support/command_call.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

class OutsideWrites : public CompanyDbTest {
 protected:
  void SetUp() override {
    CompanyDbTest::SetUp();
    ASSERT_TRUE(db);
    states.manage(shared_db_view());
    states.manage(std::make_shared<security::SessionKey>());
    dispatcher = std::make_unique<app::Dispatcher>(table, states, 2);
  }

  json dispatched(std::string name, json args) {
    auto answered = std::make_shared<std::promise<app::CommandReply>>();
    auto reply = answered->get_future();
    app::CommandCall c;
    c.name = std::move(name);
    c.payload = std::move(args);
    c.respond = [answered](app::CommandReply r) { answered->set_value(std::move(r)); };
    EXPECT_TRUE(dispatcher->dispatch_command(std::move(c)));
    const app::CommandReply r = reply.get();
    EXPECT_TRUE(r.ok) << r.body;
    return r.ok ? parsed_reply(r.body) : json();
  }

  std::int64_t account(const std::string& number) { return account_id(*db, number); }
  // The account's debits less credits over every posted line, summed from the lines themselves.
  double plain_balance(const std::string& number) {
    return query_real(*db, "SELECT COALESCE(SUM(l.debit_amount - l.credit_amount), 0) FROM journal_entry_lines l "
                             "JOIN journal_entries e ON e.id = l.journal_entry_id JOIN accounts a ON a.id = l.account_id "
                             "WHERE e.is_posted = 1 AND a.account_number = '" + number + "'");
  }

  app::CommandTable table = app::build_command_table();
  app::StateRegistry states;
  std::unique_ptr<app::Dispatcher> dispatcher;  // declared last: goes first
};

double shown_balance(const json& trial_balance, const std::string& number) {
  for (const auto& row : trial_balance["entries"])
    if (row["account_number"] == number) return row["debit_balance"].get<double>() - row["credit_balance"].get<double>();
  return 0;
}

TEST_F(OutsideWrites, EveryStatementReadsTheLinesAnotherProgramCommitted) {
  const auto expense = account("6000"), cash = account("1000");
  dispatched("create_journal_entry",
             {{"entry",
               {{"entry_number", "JE-OUT-1"}, {"entry_date", "2026-03-15"}, {"is_posted", true},
                {"lines", {{{"account_id", expense}, {"debit_amount", 100}, {"credit_amount", 0}, {"line_order", 0}},
                           {{"account_id", cash}, {"debit_amount", 0}, {"credit_amount", 100}, {"line_order", 1}}}}}}});
  const json before = dispatched("get_trial_balance", {{"asOfDate", "2026-12-31"}});
  ASSERT_TRUE(money::same_amount(shown_balance(before, "6000"), 100));

  // Another program changes the amounts in place and adds an entry of its own, in one commit.
  write_behind_the_back(db->path(), fmt::format(
      "UPDATE journal_entry_lines SET debit_amount = 350 WHERE debit_amount = 100; "
      "UPDATE journal_entry_lines SET credit_amount = 350 WHERE credit_amount = 100; "
      "INSERT INTO journal_entries (entry_number, entry_date, description, is_posted) "
      "VALUES ('JE-OUT-2', '2026-04-01', 'by hand', 1); "
      "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
      "VALUES (last_insert_rowid(), {0}, 25, 0, 0); "
      "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
      "SELECT id, {1}, 0, 25, 1 FROM journal_entries WHERE entry_number = 'JE-OUT-2';",
      expense, cash));
  ASSERT_TRUE(money::same_amount(plain_balance("6000"), 375));

  const json after = dispatched("get_trial_balance", {{"asOfDate", "2026-12-31"}});
  EXPECT_TRUE(money::same_amount(shown_balance(after, "6000"), plain_balance("6000"))) << after.dump();
  EXPECT_TRUE(money::same_amount(shown_balance(after, "1000"), plain_balance("1000"))) << after.dump();
  EXPECT_TRUE(money::same_amount(after["total_debits"].get<double>(), after["total_credits"].get<double>()));

  const json pl = dispatched("get_profit_loss", {{"startDate", "2026-01-01"}, {"endDate", "2026-12-31"}});
  EXPECT_TRUE(money::same_amount(pl["net_income"].get<double>(), -plain_balance("6000"))) << pl.dump();

  // Cash is the only asset the entries touch.
  const json sheet = dispatched("get_balance_sheet", {{"asOfDate", "2026-12-31"}});
  EXPECT_TRUE(money::same_amount(sheet["total_assets"].get<double>(), plain_balance("1000"))) << sheet.dump();
}


// The totals' build in steps held where it has checked the stamps against the lines, until the
// test lets it go: the company is in use meanwhile.
class HeldNoticeBuild {
 public:
  HeldNoticeBuild() {
    db::set_month_totals_build_in_steps_from(1);
    db::set_month_totals_build_hold(
        [this] {
          std::unique_lock g(mutex_);
          held_ = true;
          changed_.notify_all();
          // Let go after a while all the same, so that a notice waiting on the build shows as a
          // wrong answer below rather than a test that never ends.
          changed_.wait_for(g, std::chrono::seconds(30), [&] { return released_; });
        },
        db::BuildHold::checked);
  }
  ~HeldNoticeBuild() {
    release();
    db::set_month_totals_build_hold({}, db::BuildHold::summed);
    db::set_month_totals_build_in_steps_from(50'000);
  }
  bool wait_held() {
    std::unique_lock g(mutex_);
    return changed_.wait_for(g, std::chrono::seconds(20), [&] { return held_; });
  }
  void release() {
    std::lock_guard g(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

// On a file large enough to build its totals in steps, another program's change is not made good
// before the command that notices it: the totals are built beside the company's use, the
// statements read the lines until then, and what the company posts meanwhile is in the totals the
// build leaves.
TEST_F(OutsideWrites, ALargeChangeIsBuiltBesideTheCommandThatNoticesIt) {
  const auto expense = account("6000"), cash = account("1000");
  const auto post = [&](const std::string& number, const std::string& date, int amount) {
    dispatched("create_journal_entry",
               {{"entry",
                 {{"entry_number", number}, {"entry_date", date}, {"is_posted", true},
                  {"lines", {{{"account_id", expense}, {"debit_amount", amount}, {"credit_amount", 0}, {"line_order", 0}},
                             {{"account_id", cash}, {"debit_amount", 0}, {"credit_amount", amount}, {"line_order", 1}}}}}}});
  };
  post("JE-BIG-1", "2026-02-10", 100);
  ASSERT_TRUE(money::same_amount(shown_balance(dispatched("get_trial_balance", {{"asOfDate", "2026-12-31"}}), "6000"),
                                 100));
  struct Case {
    std::string what;
    std::string sql;
  };
  const Case cases[] = {
      {"amounts changed in place", "UPDATE journal_entry_lines SET debit_amount = debit_amount + 5 WHERE debit_amount > 0; "
                                   "UPDATE journal_entry_lines SET credit_amount = credit_amount + 5 WHERE credit_amount > 0"},
      {"an entry moved to another month", "UPDATE journal_entries SET entry_date = '2026-07-04' WHERE entry_number = 'JE-BIG-1'"},
      {"entries added", fmt::format(
           "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 40) "
           "INSERT INTO journal_entries (entry_number, entry_date, description, is_posted) "
           "SELECT 'OUT-' || i, date('2026-03-01', '+' || i || ' days'), 'elsewhere', 1 FROM k; "
           "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
           "SELECT id, {0}, 2.5, 0, 0 FROM journal_entries WHERE entry_number LIKE 'OUT-%'; "
           "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
           "SELECT id, {1}, 0, 2.5, 1 FROM journal_entries WHERE entry_number LIKE 'OUT-%'",
           expense, cash)},
      {"entries taken away with their lines",
       "DELETE FROM journal_entry_lines WHERE journal_entry_id IN "
       "(SELECT id FROM journal_entries WHERE entry_number LIKE 'OUT-1%'); "
       "DELETE FROM journal_entries WHERE entry_number LIKE 'OUT-1%'"},
  };
  int posted = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HeldNoticeBuild held;
    write_behind_the_back(db->path(), c.sql);
    const json during = dispatched("get_trial_balance", {{"asOfDate", "2026-12-31"}});
    ASSERT_TRUE(held.wait_held());
    {
      auto conn = db->lock();
      EXPECT_FALSE(db::month_totals_ready(conn)) << "the notice waited for the build";
    }
    EXPECT_TRUE(money::same_amount(shown_balance(during, "6000"), plain_balance("6000"))) << during.dump();
    EXPECT_TRUE(money::same_amount(shown_balance(during, "1000"), plain_balance("1000"))) << during.dump();
    // The company posts while the build is held.
    post(fmt::format("JE-DURING-{}", ++posted), "2026-05-20", 7);
    const json pl = dispatched("get_profit_loss", {{"startDate", "2026-01-01"}, {"endDate", "2026-12-31"}});
    EXPECT_TRUE(money::same_amount(pl["net_income"].get<double>(), -plain_balance("6000"))) << pl.dump();
    held.release();
    ASSERT_TRUE(db::wait_for_month_totals(*db));
    {
      auto conn = db->lock();
      EXPECT_TRUE(db::month_totals_ready(conn));
    }
    const json after = dispatched("get_trial_balance", {{"asOfDate", "2026-12-31"}});
    EXPECT_TRUE(money::same_amount(shown_balance(after, "6000"), plain_balance("6000"))) << after.dump();
    EXPECT_TRUE(books_invariants(*db));
  }
}

}  // namespace
}  // namespace velquorn::test
