// Converting the standard chart to a non-profit one: what a run renames, hides and adds, what it
// must leave alone, that a second run changes nothing, and that a failure leaves nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/backup/backup_commands.h"
#include "models/ledger/journal_entry.h"
#include "services/ledger/ledger_service.h"
#include "support/books_invariants.h"
#include "support/command_fixture.h"

namespace velquorn {
namespace {

using Texts = std::vector<std::string>;

// Every test here ends with the books invariants check in TearDown, so a conversion that gives the
// right reply but leaves the books inconsistent still fails.
class NonprofitChart : public test::CommandDbTest {
 protected:
  void SetUp() override {
    CommandDbTest::SetUp();
    register_backup_commands(table);
    table.freeze();
  }
  // The check needs the database still open, so it runs before the base class tears down. EXPECT
  // rather than ASSERT lets that teardown run even when the check fails.
  void TearDown() override {
    EXPECT_TRUE(test::books_invariants(*db));
    CommandDbTest::TearDown();
  }

  // at() throws when the field is missing, so a reply that drops a list fails the test instead of
  // passing for an empty one.
  Texts list(const json& reply, const char* field) { return reply.at(field).get<Texts>(); }

  // Debit and credit carry the same amount, so the entry balances. An ASSERT here returns from
  // this helper only; the calling test carries on. The entry number is fixed, so two calls in one
  // test would post the same number twice.
  void post_to(std::string_view debit, std::string_view credit, double amount) {
    models::JournalEntry e;
    e.entry_number = "T-1";
    e.entry_date = "2024-06-15";
    e.is_posted = true;
    models::JournalEntryLine d, c;
    d.account_id = account(debit);
    d.debit_amount = amount;
    d.line_order = 1;
    c.account_id = account(credit);
    c.credit_amount = amount;
    c.line_order = 2;
    e.lines = {d, c};
    ASSERT_TRUE(ledger_service::post(*db, e));
  }
};

TEST_F(NonprofitChart, StandardChartConvertsOnceAndASecondRunChangesNothing) {
  const json first = ok("apply_nonprofit_chart");
  EXPECT_EQ(list(first, "renamed"),
            (Texts{"Owner Capital → Net Assets Without Donor Restrictions",
                   "Retained Earnings → Net Assets, Prior Years", "Sales Revenue → Contributions",
                   "Service Revenue → Program Service Revenue",
                   "Accounts Receivable → Pledges & Grants Receivable"}));
  // Vectors compare element by element, so the order counts too. It does not follow the account
  // numbers: 4300 and 2200 come after 5100.
  EXPECT_EQ(list(first, "hidden"),
            (Texts{"1200 Inventory Asset", "5000 Cost of Goods Sold", "5100 Purchase Discounts",
                   "4300 Freight Income", "2200 Sales Tax Payable"}));
  EXPECT_EQ(list(first, "added"),
            (Texts{"3300 Net Assets With Donor Restrictions", "4400 Grants", "4500 Fundraising Events",
                   "4600 In-Kind Contributions", "4700 Membership Dues"}));
  EXPECT_EQ(list(first, "classes_added"), (Texts{"Program Services", "Management & General", "Fundraising"}));
  EXPECT_EQ(list(first, "left_alone"), Texts{});
  // Field order is part of the reply.
  EXPECT_EQ(first.dump().find("\"renamed\""), 1u);

  // The reply is only what the command says it did; these queries read what was stored.
  EXPECT_EQ(text("SELECT name FROM accounts WHERE account_number = '1100'"), "Pledges & Grants Receivable");
  EXPECT_EQ(integer("SELECT is_active FROM accounts WHERE account_number = '2200'"), 0);
  EXPECT_EQ(integer("SELECT account_type_id FROM accounts WHERE account_number = '4600'"), 13);
  // All the conditions sit in one count, so 1 means a single active 3300 with no role and no
  // system flag.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM accounts WHERE account_number = '3300' AND system_role IS NULL "
                    "AND is_system_account = 0 AND is_active = 1"),
            1);
  // The conversion writes no audit rows of its own.
  EXPECT_EQ(count("audit_log"), 0);

  // Taken after the first run, so the five added accounts are already in it and a second set would
  // show.
  const auto accounts_before = count("accounts");
  const json second = ok("apply_nonprofit_chart");
  for (const char* field : {"renamed", "hidden", "added", "classes_added", "left_alone"})
    EXPECT_EQ(list(second, field), Texts{}) << field;
  EXPECT_EQ(count("accounts"), accounts_before);
  EXPECT_EQ(count("classes"), 3);
}

TEST_F(NonprofitChart, UsedSalesTaxAccountIsLeftAloneEveryRunWhileTheRestConverts) {
  // One posted line on 2200 is enough to count as use. Of the five accounts hidden on an unused
  // chart, four still are and 2200 moves to left_alone.
  post_to("1000", "2200", 12.5);
  const json first = ok("apply_nonprofit_chart");
  EXPECT_EQ(list(first, "left_alone"), Texts{"2200 Sales Tax Payable"});
  EXPECT_EQ(list(first, "hidden").size(), 4u);
  EXPECT_EQ(list(first, "added").size(), 5u);
  EXPECT_EQ(integer("SELECT is_active FROM accounts WHERE account_number = '2200'"), 1);

  // 2200 is still active and still used, so it is reported again, while the other four are already
  // hidden and drop out of the list.
  const json second = ok("apply_nonprofit_chart");
  EXPECT_EQ(list(second, "left_alone"), Texts{"2200 Sales Tax Payable"});
  EXPECT_EQ(list(second, "hidden"), Texts{});
}

TEST_F(NonprofitChart, EachStepLooksAtWhatIsAlreadyThere) {
  // Renamed by hand to the table's name: not listed. Renamed to something else: renamed again.
  exec("UPDATE accounts SET name = 'Net Assets Without Donor Restrictions' WHERE system_role = 'owner_capital'");
  // The account is found by its role, not its name, so the reply shows the current name, Surplus,
  // on the left of the arrow.
  exec("UPDATE accounts SET name = 'Surplus' WHERE system_role = 'retained_earnings'");
  // Already hidden: not listed.
  exec("UPDATE accounts SET is_active = 0 WHERE system_role = 'inventory_asset'");
  // Number 4400 taken under another name, the name Membership Dues taken under another number.
  exec("INSERT INTO accounts (account_number, name, account_type_id) VALUES ('4400', 'Donations', 12)");
  // Either a taken number or a taken name stops an addition. Both 4400 Grants and 4700 Membership
  // Dues are skipped, leaving three of the five.
  exec("INSERT INTO accounts (account_number, name, account_type_id) VALUES ('4750', 'Membership Dues', 12)");
  // A class of the same name in another case, hidden.
  exec("INSERT INTO classes (name, is_active) VALUES ('fundraising', 0)");

  const json reply = ok("apply_nonprofit_chart");
  EXPECT_EQ(list(reply, "renamed"),
            (Texts{"Surplus → Net Assets, Prior Years", "Sales Revenue → Contributions",
                   "Service Revenue → Program Service Revenue",
                   "Accounts Receivable → Pledges & Grants Receivable"}));
  EXPECT_EQ(list(reply, "hidden"),
            (Texts{"5000 Cost of Goods Sold", "5100 Purchase Discounts", "4300 Freight Income",
                   "2200 Sales Tax Payable"}));
  EXPECT_EQ(list(reply, "added"),
            (Texts{"3300 Net Assets With Donor Restrictions", "4500 Fundraising Events",
                   "4600 In-Kind Contributions"}));
  // The hidden lower-case class counts as present, so Fundraising is not added beside it.
  EXPECT_EQ(list(reply, "classes_added"), (Texts{"Program Services", "Management & General"}));
}

TEST_F(NonprofitChart, ChartWithoutRolesOnlyGainsAccountsAndClasses) {
  // Numbers and names stay standard here, so the empty lists show that renaming and hiding go by
  // system_role alone.
  exec("UPDATE accounts SET system_role = NULL");
  const json reply = ok("apply_nonprofit_chart");
  EXPECT_EQ(list(reply, "renamed"), Texts{});
  EXPECT_EQ(list(reply, "hidden"), Texts{});
  EXPECT_EQ(list(reply, "added").size(), 5u);
  EXPECT_EQ(list(reply, "classes_added").size(), 3u);
}

TEST_F(NonprofitChart, FailedInsertLeavesNothingOfTheRun) {
  // ABORT undoes only the failing insert and leaves earlier statements of an open transaction in
  // place, so undoing the rest of the run is up to the command.
  exec("CREATE TEMP TRIGGER refuse_grants BEFORE INSERT ON accounts WHEN NEW.name = 'Grants' "
       "BEGIN SELECT RAISE(ABORT, 'no grants here'); END");
  // Joins each name to its active flag, so a rename, a hidden account or an extra row all change
  // the text: Sales Tax Payable1 would become Sales Tax Payable0.
  const auto names_before = text("SELECT group_concat(name || is_active, '|') FROM accounts ORDER BY id");
  const std::string refusal = refused("apply_nonprofit_chart");
  EXPECT_TRUE(refusal.starts_with("Database error: ")) << refusal;
  EXPECT_EQ(text("SELECT group_concat(name || is_active, '|') FROM accounts ORDER BY id"), names_before);
  EXPECT_EQ(count("classes"), 0);
  exec("DROP TRIGGER refuse_grants");
}

}  // namespace
}  // namespace velquorn
