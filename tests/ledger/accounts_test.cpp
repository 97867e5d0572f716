// The accounts store: built-in accounts found by role, their protected fields, hiding, the
// chart's input checks and the delete guards.
#include <gtest/gtest.h>

#include "ledger/ledger_fixture.h"
#include "services/ledger/account_service.h"

namespace velquorn::test {
namespace {

using account_service::find_system_account_id;
using account_service::load_account;
using account_service::update_account_checked;

class AccountsTest : public LedgerTest {};

// The number passed to the lookup works as a key for the built-in account, not as its current
// number: 1100 is renumbered to 1105 and renamed, yet asking for "1100" still gives the same id.
TEST_F(AccountsTest, BuiltInAccountsAreFoundByRoleByNumberOrNotAtAll) {
  auto ar = load_account(*db, account_id("1100"));
  ASSERT_TRUE(ar);
  ar->account_number = "1105";
  ar->name = "Trade Debtors";
  ASSERT_TRUE(update_account_checked(*db, *ar));
  EXPECT_EQ(find_system_account_id(*db, "1100").value_or(-1), *ar->id);  // by role, after renumbering

  EXPECT_EQ(find_system_account_id(*db, "6700").value_or(-1), account_id("6700"));  // by number: no role
  // With the row gone, neither a role nor a number matches. The lookup then answers a not-found
  // error that carries the number asked for; it doesn't create the account.
  exec("DELETE FROM accounts WHERE account_number = '6700'");
  auto missing = find_system_account_id(*db, "6700");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "Not found: Account 6700 not found");

  // A file where the role was never given: the plain account with the default number serves.
  exec("UPDATE accounts SET system_role = NULL WHERE account_number = '4300'");
  EXPECT_EQ(find_system_account_id(*db, "4300").value_or(-1), account_id("4300"));
}

TEST_F(AccountsTest, HiddenBuiltInAccountComesBackWhenAPostingAsksForIt) {
  // Hidden by direct SQL, so the hide checks in update_account_checked play no part in the set-up.
  exec("UPDATE accounts SET is_active = 0 WHERE system_role = 'other_income'");
  auto id = find_system_account_id(*db, "4200");
  ASSERT_TRUE(id);
  // The row is read again after the lookup, which shows that find_system_account_id writes: it
  // turns is_active back on in the database. Callers can't treat it as a pure read.
  EXPECT_TRUE(load_account(*db, *id)->is_active);
}

TEST_F(AccountsTest, BuiltInTypeAndParentAreFixedTypeTestedFirst) {
  const auto parent = add_account("1999", "Bank parent", 1);
  auto cash = *load_account(*db, account_id("1000"));
  struct Case {
    std::int64_t type;
    std::optional<std::int64_t> parent;
    const char* what;
  };
  // The first case changes both type and parent and expects the message about the type, which pins
  // the order of the two checks. The last keeps type 1, the one account 1000 already has, so the
  // parent check is reached.
  const Case cases[] = {{5, parent, "type"}, {5, std::nullopt, "type"}, {1, parent, "parent account"}};
  for (const auto& c : cases) {
    // Each case starts from a fresh copy of the stored account, so a change refused in one case
    // doesn't carry over into the next.
    auto changed = cash;
    changed.account_type_id = c.type;
    changed.parent_account_id = c.parent;
    auto r = update_account_checked(*db, changed);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              std::string("The ") + c.what +
                  " of a built-in account can't be changed \u2014 it decides where the account appears on "
                  "your statements. You can rename it, renumber it, add a description, and hide it if you "
                  "don't use it.");
  }
  // An ordinary account takes any type and parent.
  auto plain = *load_account(*db, add_account("1998", "Petty cash", 1));
  plain.account_type_id = 5;
  plain.parent_account_id = parent;
  ASSERT_TRUE(update_account_checked(*db, plain));
  // Read back from the database, because a successful result alone wouldn't show that both the
  // type and the parent were stored.
  auto stored = *load_account(*db, *plain.id);
  EXPECT_EQ(stored.account_type_id, 5);
  EXPECT_EQ(stored.parent_account_id, parent);
}

// Two separate conditions block hiding: a balance that isn't zero to the half cent, and lines
// posted to the account. A balance of 0.004 counts as none and the account hides; 0.006 is
// refused.
TEST_F(AccountsTest, BuiltInAccountHidesOnlyWhileUnused) {
  struct Case {
    const char* setup;
    int lines;
    const char* message;  // empty: it hides
  };
  // The third case pairs the negligible 0.004 with one posted line, so the refusal has to come
  // from the line count. The last two cases also pin the wording, "1 transaction" against "2
  // transactions".
  const Case cases[] = {
      {"UPDATE accounts SET current_balance = 0.004 WHERE account_number = '6900'", 0, ""},
      {"UPDATE accounts SET current_balance = 0.006 WHERE account_number = '6900'", 0,
       "6900 \u2014 Employee Reimbursements has a balance, so it can't be hidden. Built-in accounts can only "
       "be hidden while they're unused."},
      {"UPDATE accounts SET current_balance = 0.004 WHERE account_number = '6900'", 1,
       "6900 \u2014 Employee Reimbursements has 1 transaction posted to it, so it can't be hidden. Built-in "
       "accounts can only be hidden while they're unused."},
      {"UPDATE accounts SET current_balance = 0 WHERE account_number = '6900'", 2,
       "6900 \u2014 Employee Reimbursements has 2 transactions posted to it, so it can't be hidden. Built-in "
       "accounts can only be hidden while they're unused."},
  };
  // Runs on across the cases, so no entry number repeats: the third case posts H-1, the fourth H-2
  // and H-3.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup);
    // The first case leaves the account hidden, and a later case can only test hiding on an
    // account that is active again.
    exec("UPDATE accounts SET is_active = 1 WHERE account_number = '6900'");
    exec("DELETE FROM journal_entries");
    rebalance_after_hand_edits(*db);  // the lines went without the posting core
    // The line on 6900 is zero on both sides: it counts as a transaction but moves no balance,
    // which keeps the two conditions apart. The 5.00 between 6200 and 1000 gives the entry its
    // amounts.
    for (int i = 0; i < c.lines; ++i)
      post(entry("H-" + std::to_string(++n), "2024-05-01", {{"6900", 0, 0}, {"6200", 5, 0}, {"1000", 0, 5}}));
    // Must follow the rebalance and the postings: both work on account balances, and the forced
    // figure has to be the one the check reads.
    exec(c.setup);
    auto acct = *load_account(*db, account_id("6900"));
    acct.is_active = false;
    auto r = update_account_checked(*db, acct);
    if (*c.message == '\0') {
      EXPECT_TRUE(r) << r.error().message;
      EXPECT_FALSE(load_account(*db, *acct.id)->is_active);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, c.message);
      // A refusal must leave the stored row as it was, still active.
      EXPECT_TRUE(load_account(*db, *acct.id)->is_active);
    }
  }
  // The balance was forced to try the half-cent rule; give back the one its lines make.
  exec("UPDATE accounts SET current_balance = 0 WHERE account_number = '6900'");
}

TEST_F(AccountsTest, NumbersMustBeUnique) {
  auto plain = *load_account(*db, add_account("1997", "Float", 1));
  // 1010 belongs to the built-in checking account. The checked update names the holder in its
  // message, so the user can see which account is in the way.
  plain.account_number = "1010";
  auto r = update_account_checked(*db, plain);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "Account number 1010 is already used by Checking Account. Account numbers must be unique.");
  plain.account_number = "1997";  // its own number is no conflict
  plain.name = "Float box";
  EXPECT_TRUE(update_account_checked(*db, plain));

  models::Account dup;
  dup.account_number = "1010";
  dup.name = "Another";
  dup.account_type_id = 1;
  // Inserting reports the same clash with a general text that doesn't name the holder, but still
  // as a validation error and not as a raw database failure.
  auto ins = account_service::insert_account(*db, dup);
  ASSERT_FALSE(ins);
  EXPECT_EQ(ins.error().kind, ErrorKind::Validation);
  EXPECT_EQ(ins.error().message, "Another record already has this account number.");

  // A default-built account has no id, so there is no row to update; that is reported before its
  // empty number or name.
  models::Account no_id;
  EXPECT_EQ(update_account_checked(*db, no_id).error().message, "Account ID required");
  EXPECT_EQ(load_account(*db, 77777).error().to_string(), "Not found: Account 77777 not found");
}

TEST_F(AccountsTest, UpdateNeverTouchesRoleBuiltInFlagOrBalance) {
  // Gives cash a real balance of 12.50, so the 999 set below would show if the update wrote it.
  post(entry("B-1", "2024-05-01", {{"1000", 12.5, 0}, {"4000", 0, 12.5}}));
  auto cash = *load_account(*db, account_id("1000"));
  auto changed = cash;
  changed.name = "Cash on hand";
  changed.description = "Till";
  // This and the next two fields are ignored without an error: the update succeeds, stores the
  // name and description, and keeps role, flag and balance. Code that wants to change those three
  // can't do it through this call.
  changed.system_role = "wages";
  changed.is_system_account = false;
  changed.current_balance = 999;
  ASSERT_TRUE(update_account_checked(*db, changed));
  auto stored = *load_account(*db, *cash.id);
  EXPECT_EQ(stored.name, "Cash on hand");
  EXPECT_EQ(stored.description, "Till");
  EXPECT_EQ(stored.system_role, "cash");
  EXPECT_TRUE(stored.is_system_account);
  EXPECT_DOUBLE_EQ(stored.current_balance, 12.5);
}

// Account 1000 is both built-in and used by entry D-1, and the built-in message is expected, so
// that guard comes before the one for use. The other accounts are each set up to meet a different
// guard.
TEST_F(AccountsTest, DeleteGuardsInTheirOrder) {
  const auto used = add_account("7001", "Used", 15);
  const auto with_balance = add_account("7002", "Balance only", 15);
  const auto parent = add_account("7003", "Parent", 15);
  const auto child = add_account("7004", "Child", 15);
  const auto assigned = add_account("7005", "Assigned", 13);
  const auto unused = add_account("7006", "Unused", 15);
  post(entry("D-1", "2024-05-01", {{"7001", 3, 0}, {"1000", 0, 3}}));
  // The child is inactive as well as attached: a hidden sub-account still blocks deleting its
  // parent.
  exec("UPDATE accounts SET is_active = 0, parent_account_id = " + std::to_string(parent) +
       " WHERE id = " + std::to_string(child));
  // The service is inactive too, and its income account still counts as assigned.
  exec("INSERT INTO services (code, name, income_account_id, is_active) VALUES ('S-1', 'Consulting', " +
       std::to_string(assigned) + ", 0)");

  const std::string used_text = "Cannot delete an account that has been used in transactions. Deactivate it instead.";
  const std::pair<std::int64_t, std::string> cases[] = {
      {424242, "Not found: Account 424242 not found"},
      {account_id("1000"),
       "Validation error: This is a built-in account that the software posts to automatically, so it "
       "can't be deleted."},
      {used, "Validation error: " + used_text},
      {with_balance, "Validation error: " + used_text},
      {parent, "Validation error: Cannot delete an account that has sub-accounts. Delete or re-parent those first."},
      {assigned,
       "Validation error: Cannot delete an account that is still assigned somewhere else \u2014 a bank "
       "account, product, service, vendor or budget is pointing at it. Deactivate it instead."},
  };
  // One cent forced onto an account without lines: the guard must see it.
  exec("UPDATE accounts SET current_balance = 0.01 WHERE id = " + std::to_string(with_balance));
  for (const auto& [id, text] : cases) {
    auto r = account_service::delete_account_if_unused(*db, id);
    ASSERT_FALSE(r) << id;
    EXPECT_EQ(r.error().to_string(), text);
  }
  // This account has no lines, so zero is its true balance.
  exec("UPDATE accounts SET current_balance = 0 WHERE id = " + std::to_string(with_balance));
  // A built-in account that only carries a role (flag cleared) is still built-in.
  exec("UPDATE accounts SET is_system_account = 0 WHERE account_number = '6900'");
  EXPECT_FALSE(account_service::delete_account_if_unused(*db, account_id("6900")));
  ASSERT_TRUE(account_service::delete_account_if_unused(*db, unused));
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM accounts WHERE id = ?1", unused), 0);
  // The roles that only find an ordinary account again once renumbered do not make it built-in.
  for (const char* number : {"6400", "1510"}) {
    // The id is taken before the delete, since the number can't be looked up once the row is gone.
    const auto id = account_id(number);
    ASSERT_TRUE(account_service::delete_account_if_unused(*db, id)) << number;
    EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM accounts WHERE id = ?1", id), 0) << number;
  }
}

TEST_F(AccountsTest, InputCheckAndTypes) {
  models::Account a;
  // Blank counts as empty: three spaces are refused here, and a tab with a newline is refused for
  // the name below.
  a.account_number = "   ";
  a.name = "Name";
  EXPECT_EQ(account_service::validate_account_input(a).error().to_string(),
            "Validation error: Account number cannot be empty");
  a.account_number = "8000";
  a.name = "\t\n";
  EXPECT_EQ(account_service::validate_account_input(a).error().message, "Account name cannot be empty");

  auto types = account_service::load_account_types(*db);
  ASSERT_TRUE(types);
  // Stops the test here on a wrong count, because the checks below index up to element 15.
  ASSERT_EQ(types->size(), 16u);
  EXPECT_EQ((*types)[0].name, "Cash and Bank");
  EXPECT_EQ((*types)[11].category, "revenue");
  EXPECT_EQ((*types)[15].normal_balance, "debit");
  // Ids run from 1 to 16 in list order, so element 11 is type 12. The other tests rely on fixed
  // ids when they pass bare type numbers such as 1, 13 or 15.
  for (std::size_t i = 0; i < types->size(); ++i) EXPECT_EQ((*types)[i].id, static_cast<std::int64_t>(i + 1));
}

TEST_F(AccountsTest, ListsAreInTextOrderAndThePickerListHidesInactive) {
  add_account("10000", "Ten thousand", 1);
  const auto hidden = add_account("2001", "Hidden", 8);
  exec("UPDATE accounts SET is_active = 0 WHERE id = " + std::to_string(hidden));
  auto all = account_service::list_all_accounts(*db);
  auto active = account_service::list_active_accounts(*db);
  ASSERT_TRUE(all && active);
  // Answers the index of the account in the list, or -1 when it isn't there.
  auto position = [](const std::vector<models::Account>& list, std::string_view number) {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].account_number == number) return static_cast<long>(i);
    return -1L;
  };
  // Numbers sort as text: "10000" comes before "2000" because '1' sorts before '2', although it is
  // the larger number.
  EXPECT_LT(position(*all, "10000"), position(*all, "2000"));
  EXPECT_GE(position(*all, "2001"), 0);
  EXPECT_EQ(position(*active, "2001"), -1);
  // The lists differ by exactly the one account hidden above, so every other account in the chart
  // is active.
  EXPECT_EQ(all->size(), active->size() + 1);
  const auto& cash = (*all)[static_cast<std::size_t>(position(*all, "1000"))];
  // The type's name, category and normal balance arrive with the listed account, so a caller needs
  // no second lookup by type id.
  EXPECT_EQ(cash.account_type_name, "Cash and Bank");
  EXPECT_EQ(cash.category, "asset");
  EXPECT_EQ(cash.normal_balance, "debit");
}

}  // namespace
}  // namespace velquorn::test
