// Lines another program commits while the company is open: every statement read through the
// dispatcher after that commit equals the plain sum of the lines, not the totals kept before it.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "app/command_table.h"
#include "app/commands.h"
#include "app/dispatcher.h"
#include "common/money.h"
#include "services/security/session_secrets.h"
#include "support/bare_write.h"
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

}  // namespace
}  // namespace velquorn::test
