// The ledger's commands as the dispatcher sees them: registered under their names with their
// kind and state, arguments decoded by key, replies written as JSON.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <set>

#include "app/command_table.h"
#include "commands/ledger/ledger_commands.h"
#include "commands/reports/report_commands.h"
#include "ledger/ledger_fixture.h"
#include "support/command_call.h"

namespace velquorn::test {
namespace {

// Tests here call commands by name with JSON arguments and read the reply's text, so argument
// decoding and reply writing are covered along with the services.
class LedgerCommandTableTest : public LedgerTest {
 protected:
  // The base setup has to run first, as it opens the database handed to the registry below. Both
  // command families are registered before the table is frozen.
  void SetUp() override {
    LedgerTest::SetUp();
    register_ledger_commands(table);
    register_report_commands(table);
    table.freeze();
    // The registry shares the fixture's database without owning it.
    states.manage(std::shared_ptr<db::Database>(db.get(), [](db::Database*) {}));
  }
  // Each call goes through the same table and registry, so a test can build on what its earlier
  // commands stored.
  app::CommandReply call(std::string_view name, json args) {
    return run_command(table, states, name, std::move(args));
  }
  // Members of this class are destroyed before those of its base, so the registry and its plain
  // pointer are gone before the fixture's database member.
  app::CommandTable table;
  app::StateRegistry states;
};

TEST_F(LedgerCommandTableTest, EveryLedgerCommandIsAsyncAndTakesTheDatabase) {
  // A lower limit and not the full list: a name missing from the table fails, while a further
  // registered command is accepted if it keeps to the rule on kind and state.
  const std::set<std::string_view> expected{
      "get_accounts", "get_account", "create_account", "update_account", "delete_account",
      "get_accounts_including_inactive", "get_account_types", "get_journal_entry", "get_journal_entries",
      "create_journal_entry", "update_journal_entry", "reverse_journal_entry", "get_period_closed_through",
      "close_period_through", "reopen_period", "get_trial_balance", "get_opening_balances",
      "set_opening_balance", "close_opening_balance_equity", "list_recurring_journal_entries",
      "save_recurring_journal_entry", "delete_recurring_journal_entry",
      "generate_due_recurring_journal_entries", "generate_next_recurring_journal_entry",
      "get_fiscal_year_balances",
      // The financial statements, registered with the report commands.
      "get_profit_loss", "get_balance_sheet", "get_trial_balance_report", "get_adjusted_trial_balance",
      "get_general_ledger", "get_cash_flow", "get_accounts_payable_aging", "get_accounts_receivable_aging",
      "get_comparative_balance_sheet", "get_comparative_profit_loss", "get_profit_loss_by_location"};
  std::set<std::string_view> registered;
  // The state list is compared whole, so a command that asks for a second state beside "db" fails,
  // as does one that asks for none.
  for (const auto& e : table.entries()) {
    registered.insert(e.name);
    EXPECT_EQ(e.kind, app::CommandKind::Async) << e.name;
    EXPECT_EQ(e.states, std::vector<std::string_view>{"db"}) << e.name;
  }
  // The report family shares this table and keeps adding reports; each of them is held to the
  // same rule above, and every ledger command must be there.
  for (const auto& name : expected) EXPECT_TRUE(registered.contains(name)) << name;
}

TEST_F(LedgerCommandTableTest, RecordsAreDecodedByKeyWithTheirDefaults) {
  // The request sets a balance of 500 and a system role, which a caller may not choose, and adds a
  // key the record doesn't have. None of them causes an error: the balance comes back as 0.0 and
  // the role as null.
  auto created = call("create_account", json::parse(R"({"account": {
      "account_number": "6950", "name": "Subscriptions", "account_type_id": 15,
      "current_balance": 500, "system_role": "wages", "unknown_key": 1}})"));
  ASSERT_TRUE(created.ok) << created.body;
  const auto account = json::parse(created.body);
  EXPECT_EQ(account["account_number"], "6950");
  EXPECT_EQ(account["current_balance"], 0.0);
  EXPECT_TRUE(account["system_role"].is_null());
  // The request leaves this key out, so true is the default.
  EXPECT_EQ(account["is_active"], true);
  EXPECT_EQ(account["category"], "expense");
  // Collects the keys in the order they were written; comparing vectors pins that order as well as
  // the names.
  std::vector<std::string> keys;
  for (auto it = account.begin(); it != account.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "account_number", "name", "account_type_id", "parent_account_id",
                                            "description", "is_system_account", "system_role", "is_active",
                                            "current_balance", "account_type_name", "category", "normal_balance",
                                            "created_at", "updated_at", "row_version"}));

  // A required field that is missing stops the call at decoding, and the reply names the argument,
  // the command and the field.
  auto missing = call("create_account", json::parse(R"({"account": {"account_number": "6951", "account_type_id": 15}})"));
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.body, "invalid args `account` for command `create_account`: missing field `name`");

  // The id is optional to the decoder, so its absence is answered with a reply of its own and not
  // as invalid args.
  auto no_id = call("update_account", json::parse(R"({"account": {"account_number": "6951", "name": "X", "account_type_id": 15}})"));
  EXPECT_FALSE(no_id.ok);
  EXPECT_EQ(no_id.body, "Account ID required");
  // With a blank name and no id together, the name is reported, so that check comes before the one
  // for the id.
  auto blank_and_no_id =
      call("update_account", json::parse(R"({"account": {"account_number": "6951", "name": " ", "account_type_id": 15}})"));
  EXPECT_EQ(blank_and_no_id.body, "Validation error: Account name cannot be empty");
}

TEST_F(LedgerCommandTableTest, JournalEntriesTravelAsRecords) {
  const auto cash = account_id("1000");
  const auto rent = account_id("6200");
  // Each line gives only one side. The side left out counts as zero, so the entry balances at 25.
  auto created = call("create_journal_entry",
                      json{{"entry", {{"entry_number", "JE-1"},
                                      {"entry_date", "2024-05-01"},
                                      {"is_posted", true},
                                      {"lines", json::array({json{{"account_id", rent}, {"debit_amount", 25}},
                                                             json{{"account_id", cash}, {"credit_amount", 25}}})}}}});
  ASSERT_TRUE(created.ok) << created.body;
  // The reply is the bare id, not an object.
  const auto id = json::parse(created.body).get<std::int64_t>();

  auto got = call("get_journal_entry", json{{"id", id}});
  ASSERT_TRUE(got.ok);
  const auto e = json::parse(got.body);
  // The id must be the first key written. The account names below were not in the request; they
  // are filled in when the entry is read.
  EXPECT_EQ(e.begin().key(), "id");
  EXPECT_EQ(e["lines"][0]["account_name"], "Rent Expense");
  EXPECT_EQ(e["lines"][1]["credit_amount"], 25.0);

  // Lines may be left out: the record decodes with none, and the service then refuses it. The
  // entry date may not, so the next call already fails at decoding.
  auto no_lines = call("create_journal_entry", json{{"entry", {{"entry_number", "JE-2"}, {"entry_date", "2024-05-01"}}}});
  EXPECT_EQ(no_lines.body, "Journal entry must have at least one line");
  auto no_date = call("create_journal_entry", json{{"entry", {{"entry_number", "JE-2"}}}});
  EXPECT_EQ(no_date.body, "invalid args `entry` for command `create_journal_entry`: missing field `entry_date`");
  // An amount sent as text is refused and not converted, even when it reads as a number.
  auto text_amount = call("create_journal_entry",
                          json{{"entry", {{"entry_number", "JE-2"}, {"entry_date", "2024-05-01"},
                                          {"lines", json::array({json{{"account_id", cash}, {"debit_amount", "25"}}})}}}});
  EXPECT_FALSE(text_amount.ok);
  EXPECT_NE(text_amount.body.find("invalid args `entry`"), std::string::npos) << text_amount.body;

  // An empty filter selects everything, and the count of 1 shows that the three refused calls
  // stored no entry.
  auto listed = call("get_journal_entries", json{{"filter", json::object()}});
  ASSERT_TRUE(listed.ok);
  EXPECT_EQ(json::parse(listed.body).size(), 1u);

  // Argument names are in camel case (entryId), while the fields inside records use underscores.
  // The memo may be null, as here, or left out, as in the second call, which gets as far as the
  // check for an earlier reversal.
  auto reversed = call("reverse_journal_entry", json{{"entryId", id}, {"date", "2024-05-02"}, {"memo", nullptr}});
  ASSERT_TRUE(reversed.ok) << reversed.body;
  auto again = call("reverse_journal_entry", json{{"entryId", id}, {"date", "2024-05-02"}});
  EXPECT_EQ(again.body, "Validation error: This entry has already been reversed.");
}

TEST_F(LedgerCommandTableTest, PeriodsTrialBalanceAndRecurringThroughTheTable) {
  // With nothing closed the reply is a JSON null; a closed date comes back as a quoted string. The
  // period is opened again here because the opening balance further down is dated 2023-12-31,
  // within the closed range.
  EXPECT_EQ(call("get_period_closed_through", json::object()).body, "null");
  EXPECT_TRUE(call("close_period_through", json{{"date", "2024-01-31"}}).ok);
  EXPECT_EQ(call("get_period_closed_through", json::object()).body, R"("2024-01-31")");
  EXPECT_EQ(call("reopen_period", json::object()).body, "null");
  EXPECT_EQ(call("get_period_closed_through", json::object()).body, "null");

  // Nothing has been posted yet, so the totals are zero and count as balanced. Comparing the raw
  // text also pins the order of the keys.
  auto tb = call("get_trial_balance", json{{"asOfDate", "2024-12-31"}});
  ASSERT_TRUE(tb.ok);
  EXPECT_EQ(tb.body, R"({"as_of_date":"2024-12-31","entries":[],"total_debits":0.0,"total_credits":0.0,"is_balanced":true})");

  // Frequencies are matched by exact case: "Monthly" with a capital fails at decoding, while
  // "quarterly" is accepted below.
  auto bad_frequency = call("save_recurring_journal_entry",
                            json{{"recurring", {{"name", "Rent"}, {"next_run_date", "2024-07-01"}, {"frequency", "Monthly"}}}});
  EXPECT_FALSE(bad_frequency.ok);
  EXPECT_NE(bad_frequency.body.find("invalid args `recurring`"), std::string::npos);

  const auto rent = account_id("6200");
  const auto bank = account_id("1010");
  auto saved = call("save_recurring_journal_entry",
                    json{{"recurring", {{"name", "Rent"},
                                        {"next_run_date", "2024-06-01"},
                                        {"frequency", "quarterly"},
                                        {"lines", json::array({json{{"account_id", rent}, {"debit_amount", 900}},
                                                               json{{"account_id", bank}, {"credit_amount", 900}}})}}}});
  ASSERT_TRUE(saved.ok) << saved.body;
  EXPECT_EQ(json::parse(saved.body)["frequency"], "quarterly");
  // The fixture pins the clock to the middle of June 2024, so the run of 2024-06-01 is due and the
  // next, on 2024-09-01, is not. That is why exactly one entry is posted.
  auto due = call("generate_due_recurring_journal_entries", json::object());
  ASSERT_TRUE(due.ok) << due.body;
  const auto posted = json::parse(due.body);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0]["entry_date"], "2024-06-01");
  EXPECT_EQ(posted[0].begin().key(), "recurring_entry_id");
  // Generating the entry moved the schedule on by one quarter, from June to September.
  EXPECT_EQ(json::parse(call("list_recurring_journal_entries", json::object()).body)[0]["next_run_date"], "2024-09-01");

  auto opening = call("set_opening_balance", json{{"accountId", account_id("1500")}, {"date", "2023-12-31"}, {"amount", 10}});
  EXPECT_TRUE(opening.ok) << opening.body;
  // The opening debit of 10 on account 1500 shows up here as 10.0.
  EXPECT_EQ(json::parse(call("get_opening_balances", json::object()).body)["equity_balance"], 10.0);

  auto fy = call("get_fiscal_year_balances", json{{"asOfDate", "2024-06-15"}});
  ASSERT_TRUE(fy.ok) << fy.body;
  // Only the rent of 900 is listed, although accounts 1010 and 1500 moved too. The comparison is
  // between parsed values, so spacing doesn't matter.
  EXPECT_EQ(json::parse(fy.body)["balances"], json::parse(fmt::format(R"([{{"account_id":{},"balance":900.0}}])", rent)));
}

}  // namespace
}  // namespace velquorn::test
