// Opening balances against Opening Balance Equity (3900): setting, replacing and clearing an
// account's opening amount, the listing, and moving 3900 into an equity account.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "ledger/ledger_fixture.h"
#include "services/ledger/ledger_service.h"
#include "services/ledger/opening_balance_service.h"

namespace velquorn::test {
namespace {

namespace ob = opening_balance_service;

// Drives the opening balance service against the fixture's database and checks each outcome
// through the service's own listing, through account balances and through direct SQL on the
// journal and audit tables. Two sign conventions run through the tests: balance_of gives debits
// less credits, so a loan of 500 reads -500, while the listing shows amounts on the account's
// normal side and 3900 as credits less debits. Tests that close the books first post what they
// need in the period about to be closed, since later postings there are refused.
class OpeningBalancesTest : public LedgerTest {
 protected:
  // Passes the date and amount on untouched and hands back the Status, so a test can give a
  // malformed date and read the refusal.
  Status set(std::string_view number, std::string_view date, double amount) {
    return ob::post_opening_balance(*db, account_id(number), date, amount);
  }
  // A failed read is recorded as a test failure with its error text, then an empty listing is
  // returned so the caller can carry on without unwrapping an error.
  ob::OpeningBalances listing() {
    auto l = ob::list_opening_balances(*db);
    EXPECT_TRUE(l) << (l ? "" : l.error().to_string());
    return l.value_or(ob::OpeningBalances{});
  }
  // Opening entries carry the account's id as source_id, so a count of 1 after two calls shows a
  // replacement and 2 would show an entry piled on top.
  std::int64_t opening_entries(std::string_view number) {
    return scalar_int("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'opening_balance' AND source_id = ?1",
                      account_id(number));
  }
};

TEST_F(OpeningBalancesTest, EmptyCompany) {
  const auto l = listing();
  EXPECT_FALSE(l.as_of);
  EXPECT_TRUE(l.accounts.empty() && l.invoices.empty() && l.bills.empty());
  EXPECT_EQ(l.equity_balance, 0);
  EXPECT_EQ(l.equity_account_id, account_id("3900"));
  // Doubled braces are fmt's escape for literal ones; the lone {} takes the account id. Comparing
  // the whole string also pins the key order, the null date and 0.0 for an empty balance.
  EXPECT_EQ(json(l).dump(), fmt::format(R"({{"as_of":null,"accounts":[],"invoices":[],"bills":[],"equity_balance":0.0,"equity_account_id":{}}})",
                                        account_id("3900")));
}

TEST_F(OpeningBalancesTest, SidesFollowTheAccountsNormalBalance) {
  ASSERT_TRUE(set("2500", "2023-12-31", 500));    // a loan: credit-normal
  ASSERT_TRUE(set("1500", "2023-12-31", -200));   // an asset given a negative amount
  // The third decimal is rounded to cents before posting: 1234.567 becomes 1234.57.
  ASSERT_TRUE(set("1010", "2023-12-31", 1234.567));
  EXPECT_DOUBLE_EQ(balance_of("2500"), -500);
  EXPECT_DOUBLE_EQ(balance_of("1500"), -200);
  EXPECT_DOUBLE_EQ(balance_of("1010"), 1234.57);
  // 3900 takes the opposite side of all three: debits of 500 and 200, a credit of 1234.57, so
  // -534.57 as debits less credits.
  EXPECT_DOUBLE_EQ(balance_of("3900"), 500 + 200 - 1234.57);

  const auto l = listing();
  ASSERT_EQ(l.accounts.size(), 3u);
  // Keyed by account number so that this comparison doesn't depend on the listing's order.
  std::map<std::string, double> shown;
  for (const auto& a : l.accounts) shown[a.account_number] = a.amount;
  EXPECT_EQ(shown, (std::map<std::string, double>{{"1010", 1234.57}, {"1500", -200}, {"2500", 500}}));
  EXPECT_DOUBLE_EQ(l.equity_balance, 534.57);
  EXPECT_EQ(l.as_of, "2023-12-31");

  // The first listed account is 1010 although it was set last, so the listing doesn't follow
  // posting order.
  auto e = ledger_service::load_journal_entry(*db, l.accounts[0].journal_entry_id);
  ASSERT_TRUE(e);
  EXPECT_TRUE(is_system_number(e->entry_number, "OB-"));
  EXPECT_EQ(e->description, "Opening balance \u2014 1010 Checking Account");
  EXPECT_EQ(e->lines[0].account_number, "1010");
  EXPECT_EQ(e->lines[1].account_number, "3900");
  EXPECT_EQ(e->lines[1].description, e->description);
}

TEST_F(OpeningBalancesTest, SettingAgainReplacesAndZeroClears) {
  ASSERT_TRUE(set("1500", "2023-12-31", 800));
  ASSERT_TRUE(set("1500", "2024-01-31", 650));
  EXPECT_EQ(opening_entries("1500"), 1);
  auto l = listing();
  ASSERT_EQ(l.accounts.size(), 1u);
  EXPECT_EQ(l.accounts[0].date, "2024-01-31");
  EXPECT_DOUBLE_EQ(l.accounts[0].amount, 650);
  EXPECT_DOUBLE_EQ(balance_of("1500"), 650);

  // 0.004 rounds to zero cents, so it clears the opening balance just as an exact 0 would.
  ASSERT_TRUE(set("1500", "2024-01-31", 0.004));
  EXPECT_EQ(opening_entries("1500"), 0);
  EXPECT_DOUBLE_EQ(balance_of("1500"), 0);
  EXPECT_DOUBLE_EQ(balance_of("3900"), 0);
  ASSERT_TRUE(set("1300", "2024-01-31", 0));  // nothing there: no change to the books
  // The count covers the whole journal: replaced and cleared entries are gone from the table, with
  // no reversing entry left behind.
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM journal_entries"), 0);
  // Every call that changed the books leaves an audit entry, the clearing one included; the call
  // that found nothing to clear leaves none.
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM audit_log WHERE table_name = 'accounts' AND action = 'UPDATE'"), 3);
  // The oldest audit row still holds the first amount, 800, though that entry has since been
  // replaced and cleared.
  EXPECT_EQ(scalar_text("SELECT new_values FROM audit_log WHERE table_name = 'accounts' ORDER BY id LIMIT 1"),
            R"({"as_of":"2023-12-31","opening_balance":800.0})");
  EXPECT_EQ(scalar_text("SELECT old_values FROM audit_log WHERE table_name = 'accounts' ORDER BY id LIMIT 1"), "{}");
}

TEST_F(OpeningBalancesTest, RefusalsByRoleDateAndPeriod) {
  const std::pair<std::string_view, std::string> cases[] = {
      {"1100", "Enter what customers owed as their open invoices, so each can be paid when the money comes in."},
      {"1050", "Checks in hand on the start date are best entered as the deposit that took them to the bank."},
      {"2000", "Enter what you owed vendors as their unpaid bills, so each can be paid the ordinary way."},
      {"3900", "Opening Balance Equity is the other side of every opening balance; it isn't given one itself."},
  };
  for (const auto& [number, text] : cases) {
    // The date and amount are acceptable, so the refusal can come from the account alone.
    auto r = set(number, "2023-12-31", 10);
    ASSERT_FALSE(r) << number;
    EXPECT_EQ(r.error().to_string(), "Validation error: " + text);
  }
  EXPECT_TRUE(set("1200", "2023-12-31", 10));  // other built-in accounts are fine
  EXPECT_TRUE(set("3200", "2023-12-31", 10));

  EXPECT_EQ(set("1500", "2023-12-32", 10).error().message, "Opening balance date must be a valid date in YYYY-MM-DD format");
  EXPECT_EQ(set("1500", "", 10).error().message, "Opening balance date cannot be empty");
  // Calls the service directly because set() starts from an account number, and this id belongs to
  // no account.
  EXPECT_EQ(ob::post_opening_balance(*db, 55555, "2023-12-31", 10).error().to_string(), "Not found: Account 55555 not found");

  // A replacement dated in a closed period rolls back, keeping the earlier entry.
  ASSERT_TRUE(set("1500", "2024-02-01", 300));
  // The existing entry of 2024-02-01 stays outside the closed period, so the refusal below is due
  // to the new date alone.
  close_books("2024-01-31");
  auto closed = set("1500", "2024-01-15", 400);
  ASSERT_FALSE(closed);
  EXPECT_NE(closed.error().message.find("a new journal entry dated 2024-01-15"), std::string::npos);
  EXPECT_EQ(opening_entries("1500"), 1);
  EXPECT_DOUBLE_EQ(balance_of("1500"), 300);
}

// The reverse of the case above: the new date is open, but replacing would remove an entry dated
// in the closed period, and the message names that old date.
TEST_F(OpeningBalancesTest, EarlierEntryInTheClosedPeriodCannotBeReplaced) {
  ASSERT_TRUE(set("1500", "2023-12-31", 300));
  close_books("2024-01-31");
  auto r = set("1500", "2024-02-15", 400);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("so removing an opening balance dated 2023-12-31 is not allowed"), std::string::npos)
      << r.error().message;
  EXPECT_DOUBLE_EQ(balance_of("1500"), 300);
}

TEST_F(OpeningBalancesTest, MovingOpeningBalanceEquity) {
  ASSERT_TRUE(set("1010", "2023-12-31", 1000));
  ASSERT_TRUE(set("2500", "2023-12-31", 250));
  // 3900 was credited 1000 against the checking account and debited 250 against the loan, leaving
  // 750 in credit.
  EXPECT_DOUBLE_EQ(listing().equity_balance, 750);

  const std::pair<std::int64_t, std::string> refusals[] = {
      {account_id("3900"), "Validation error: Choose the equity account to move it to"},
      {99999, "Not found: That account no longer exists"},
      {account_id("1000"),
       "Validation error: Opening Balance Equity is moved to an equity account \u2014 Owner Capital or "
       "Retained Earnings."},
  };
  for (const auto& [to, text] : refusals)
    EXPECT_EQ(ob::move_opening_balance_equity(*db, to, "2023-12-31").error().to_string(), text);
  // The destination is a valid equity account here, so the date is what gets refused.
  EXPECT_EQ(ob::move_opening_balance_equity(*db, account_id("3000"), "2023-13-01").error().message,
            "Date must be a valid date in YYYY-MM-DD format");

  ASSERT_TRUE(ob::move_opening_balance_equity(*db, account_id("3000"), "2023-12-31"));
  EXPECT_DOUBLE_EQ(balance_of("3900"), 0);
  // The move debits 3900 and credits 3000 by 750, hence the negative figure.
  EXPECT_DOUBLE_EQ(balance_of("3000"), -750);
  EXPECT_EQ(listing().equity_balance, 0);
  EXPECT_EQ(listing().accounts.size(), 2u);  // the move is not an opening balance
  // A second move finds a zero balance and is refused instead of posting an empty entry.
  EXPECT_EQ(ob::move_opening_balance_equity(*db, account_id("3000"), "2023-12-31").error().message,
            "Opening Balance Equity is already empty.");

  // 3900 in debit: the move credits it.
  ASSERT_TRUE(set("2100", "2023-12-31", 900));
  EXPECT_DOUBLE_EQ(listing().equity_balance, -900);
  ASSERT_TRUE(ob::move_opening_balance_equity(*db, account_id("3200"), "2024-01-01"));
  EXPECT_DOUBLE_EQ(balance_of("3900"), 0);
  EXPECT_DOUBLE_EQ(balance_of("3200"), 900);
  // One entry for each of the two moves that succeeded; the refused attempts left nothing.
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'opening_balance_close'"), 2);

  close_books("2024-01-31");
  // Puts 5 back into 3900; without it the next move would be refused as already empty and never
  // reach the closed-period check.
  ASSERT_TRUE(set("1300", "2024-02-01", 5));
  // Dated on the closing date itself, which counts as closed.
  auto closed = ob::move_opening_balance_equity(*db, account_id("3000"), "2024-01-31");
  ASSERT_FALSE(closed);
  EXPECT_NE(closed.error().message.find("so moving Opening Balance Equity dated 2024-01-31"), std::string::npos);
}

TEST_F(OpeningBalancesTest, ListingShowsOpeningInvoicesAndBillsAndTheirDates) {
  ASSERT_TRUE(set("1500", "2023-12-31", 100));
  const auto equity = account_id("3900");
  // The company name is only blanks, so the listing has to fall back on the person's name, "Ann
  // Lee".
  exec("INSERT INTO customers (company_name, first_name, last_name) VALUES ('  ', 'Ann', 'Lee')");
  // The invoice lines reach 3900 through this service's income account, while the bill line
  // further down names the account itself.
  exec("INSERT INTO services (code, name, income_account_id) VALUES ('OPENING-BALANCE', 'Opening balance', " +
       std::to_string(equity) + ")");
  exec("INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, total, balance_due) "
       "VALUES ('OLD-1', 1, '2024-01-05', '2024-02-04', 'sent', 40, 40), "
       "('OLD-2', 1, '2024-01-06', '2024-02-05', 'void', 10, 10)");
  // The literal ids of 1 and 2 hold only while these tables start out empty.
  exec("INSERT INTO invoice_line_items (invoice_id, description, service_id) VALUES (1, 'Owed', 1), (2, 'Owed', 1)");
  exec("INSERT INTO vendors (company_name) VALUES ('Supplies Co')");
  exec("INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, total, balance_due) "
       "VALUES ('B-1', 1, '2024-03-01', '2024-03-31', 70, 70)");
  exec("INSERT INTO bill_line_items (bill_id, account_id, description) VALUES (1, " + std::to_string(equity) + ", 'Owed')");

  const auto l = listing();
  ASSERT_EQ(l.invoices.size(), 1u);  // the void one is left out
  EXPECT_EQ(l.invoices[0].number, "OLD-1");
  EXPECT_EQ(l.invoices[0].party, "Ann Lee");
  ASSERT_EQ(l.bills.size(), 1u);
  EXPECT_EQ(l.bills[0].party, "Supplies Co");
  // The invoice's date wins over the account's 2023-12-31. The void invoice of 2024-01-06 would be
  // later still, so it is left out of the date as well.
  EXPECT_EQ(l.as_of, "2024-01-05");  // the bill's later date takes no part
}

}  // namespace
}  // namespace velquorn::test
