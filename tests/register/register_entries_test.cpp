// Register entries: what each kind posts and refuses, the description and details row, reading an
// entry back, changing it with its number and line ids kept, a payee's last entry, the payee
// list (with the grouping it must answer as, on long and odd histories), and the register listing
// with its running balance.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "db/database.h"
#include "register/register_fixture.h"
#include "services/banking/bank_register_service.h"
#include "services/ledger/ledger_service.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

// Tests built on this fixture send entries through the register's commands, then check the stored
// rows with direct SQL, so a mistake in how the register reads entries back can't hide one in how
// it posts them. The two sums work per entry and account; split builds one share of an entry's
// splits array.
class RegisterEntries : public RegisterTest {
 protected:
  double debit_on(std::int64_t entry, std::string_view account) {
    // COALESCE turns the NULL that SUM gives over no rows into 0, so a test can also assert that
    // an account was not touched, as the transfer below does for 6200.
    return real("SELECT COALESCE(SUM(debit_amount), 0) FROM journal_entry_lines WHERE journal_entry_id = ?1 "
                "AND account_id = ?2",
                entry, ledger(account));
  }
  double credit_on(std::int64_t entry, std::string_view account) {
    return real("SELECT COALESCE(SUM(credit_amount), 0) FROM journal_entry_lines WHERE journal_entry_id = ?1 "
                "AND account_id = ?2",
                entry, ledger(account));
  }
  json split(std::string_view account, double amount, std::optional<std::string> memo = std::nullopt) {
    json s = {{"account_id", ledger(account)}, {"amount", amount}};
    // Without a memo the key is left out altogether rather than sent as null; such a share reads
    // back with a null memo.
    if (memo) s["memo"] = *memo;
    return s;
  }
};

TEST_F(RegisterEntries, EachKindPostsItsBankLineAndCategoryLinesInCents) {
  const auto acct = bank_account();
  const auto savings = bank_account("Savings", "1020", "savings");

  // Both ledger lines round 125.456 to 125.46, while the audit row keeps the amount as it was
  // sent. The helper's default category for a check is 6200, and for the deposit below 4000.
  const auto chk = check(acct, "2024-03-01", 125.456);
  EXPECT_EQ(credit_on(chk, "1010"), 125.46);
  EXPECT_EQ(debit_on(chk, "6200"), 125.46);
  const auto audit = json::parse(*text(
      "SELECT new_values FROM audit_log WHERE table_name = 'journal_entries' AND record_id = ?1 AND action = 'INSERT'",
      chk));
  EXPECT_EQ(audit["amount"], 125.456);
  EXPECT_EQ(audit["source"], "bank_register");
  const auto number = *text("SELECT entry_number FROM journal_entries WHERE id = ?1", chk);
  // Eleven characters are the three of "BR-" and eight upper-case hex digits; the search starts at
  // index 3 because the prefix itself holds characters outside the hex set.
  ASSERT_EQ(number.size(), 11u);
  EXPECT_TRUE(number.starts_with("BR-"));
  EXPECT_EQ(number.find_first_not_of("0123456789ABCDEF", 3), std::string::npos) << number;

  // The rounding goes down as well: 100.004 is posted as 100.00 on both sides.
  const auto dep = deposit(acct, "2024-03-02", 100.004);
  EXPECT_EQ(debit_on(dep, "1010"), 100.0);
  EXPECT_EQ(credit_on(dep, "4000"), 100.0);

  // A deposit split 70 / 40 / -10: the negative share is a debit.
  const auto split_dep = write(entry(acct, "deposit", "2024-03-03", 100,
                                     {{"splits", {split("4000", 70), split("4100", 40), split("6700", -10)}}}));
  // The entry balances at 110: debits of 100 to the bank and 10 to 6700 against credits of 70 and
  // 40. The bank line carries the whole, not the sum of the positive shares.
  EXPECT_EQ(debit_on(split_dep, "1010"), 100.0);
  EXPECT_EQ(credit_on(split_dep, "4000"), 70.0);
  EXPECT_EQ(credit_on(split_dep, "4100"), 40.0);
  EXPECT_EQ(debit_on(split_dep, "6700"), 10.0);

  // Transfers both ways; a category on a transfer is ignored.
  const auto out = write(entry(acct, "transfer", "2024-03-04", 500,
                               {{"transfer_to_bank_account_id", savings}, {"category_account_id", ledger("6200")}}));
  EXPECT_EQ(credit_on(out, "1010"), 500.0);
  EXPECT_EQ(debit_on(out, "1020"), 500.0);
  EXPECT_EQ(debit_on(out, "6200"), 0.0);
  // transfer_to_bank_account_id names the other account in both directions, so for a transfer_in
  // it is where the money comes from: savings is credited and the entry's own account debited.
  const auto in = write(entry(acct, "transfer_in", "2024-03-05", 200, {{"transfer_to_bank_account_id", savings}}));
  EXPECT_EQ(debit_on(in, "1010"), 200.0);
  EXPECT_EQ(credit_on(in, "1020"), 200.0);
  // Reading the transfer back shows that the category sent with it was dropped, and that the line
  // on the other bank account is reported as the transfer's target and not as a category.
  const auto loaded = ok("get_bank_register_entry", {{"journalEntryId", out}});
  EXPECT_EQ(loaded["entry"]["transfer_to_bank_account_id"], savings);
  EXPECT_EQ(loaded["transfer_account_name"], "Savings");
  EXPECT_TRUE(loaded["entry"]["category_account_id"].is_null());
  EXPECT_TRUE(loaded["entry"]["splits"].empty());
}

// The register's numbers are random; on long books one repeats an earlier entry's now and then,
// and the entry is then posted under another number rather than refused.
TEST_F(RegisterEntries, AnEntryDealtAnEarlierEntrysNumberIsPostedUnderAnother) {
  int dealt = 0;
  // The first two calls deal the same number and later ones follow the counter, the third giving
  // CAFE0003. The second entry thus meets a number already in use and has to draw again, and every
  // later draw is new.
  ledger_service::set_entry_number_source([&](std::string_view prefix) {
    ++dealt;
    return std::string(prefix) + (dealt <= 2 ? "CAFE0001" : fmt::format("CAFE{:04}", dealt));
  });
  // The number source outlives this test's body and holds dealt by reference, so it must be taken
  // out on every way out, a throw included. As reset is declared after dealt, its destructor runs
  // first, while the counter still exists.
  struct Reset {
    ~Reset() { ledger_service::set_entry_number_source({}); }
  } reset;
  const auto acct = bank_account();
  const auto first = check(acct, "2024-03-01", 10);
  const auto second = deposit(acct, "2024-03-02", 20);
  EXPECT_EQ(*text("SELECT entry_number FROM journal_entries WHERE id = ?1", first), "BR-CAFE0001");
  // Only the prefix and the difference from the first number are checked, so the test doesn't
  // depend on how many draws the ledger makes before it settles.
  EXPECT_TRUE(text("SELECT entry_number FROM journal_entries WHERE id = ?1", second)->starts_with("BR-CAFE"));
  EXPECT_NE(*text("SELECT entry_number FROM journal_entries WHERE id = ?1", second), "BR-CAFE0001");
  EXPECT_EQ(debit_on(second, "1010"), 20.0);
}

TEST_F(RegisterEntries, BadEntriesGetTheirMessageAndWriteNothing) {
  const auto acct = bank_account();
  const auto savings = bank_account("Savings", "1020", "savings");
  // The fixture's entry comes with a category already filled in, so it has to be erased to reach
  // the message for a missing one. Each type has its own wording.
  auto no_category = [&](std::string_view type) {
    auto e = entry(acct, type, "2024-03-01", 10);
    e.erase("category_account_id");
    return e;
  };
  struct Case {
    json entry;
    std::string message;
  };
  // Messages are compared whole. Badly written dates are refused as invalid arguments naming the
  // command, the rest by validation or lookup. 2024-02-30 has the right shape but is no real day,
  // and gets the same refusal as 2024-3-1. The split cases miss the whole of 100 from both sides:
  // 60 + 30 leaves 10 to go, 70 + 40 is 10 over.
  const std::vector<Case> cases = {
      {entry(acct, "check", "2024-3-1", 10), "invalid args `entry` for command `create_bank_register_entry`: Date must be a date written YYYY-MM-DD, not \"2024-3-1\"."},
      {entry(acct, "check", "2024-03-01", 0), "Validation error: Amount must be greater than zero"},
      {entry(acct, "check", "2024-03-01", -5), "Validation error: Amount must be greater than zero"},
      {entry(999, "check", "2024-03-01", 10), "Not found: bank account 999 not found"},
      {no_category("check"), "Validation error: Choose an expense/category account for this check"},
      {no_category("withdrawal"), "Validation error: Choose an expense/category account for this withdrawal"},
      {no_category("deposit"), "Validation error: Choose an account to deposit into (the source of the funds)"},
      {entry(acct, "transfer", "2024-03-01", 10), "Validation error: Choose the account to transfer to"},
      {entry(acct, "transfer_in", "2024-03-01", 10), "Validation error: Choose the account the money came from"},
      {entry(acct, "transfer", "2024-03-01", 10, {{"transfer_to_bank_account_id", acct}}),
       "Validation error: The transfer destination must be a different account"},
      {entry(acct, "transfer_in", "2024-03-01", 10, {{"transfer_to_bank_account_id", acct}}),
       "Validation error: The transfer source must be a different account"},
      {entry(acct, "transfer", "2024-03-01", 10,
             {{"transfer_to_bank_account_id", savings}, {"splits", {split("4000", 5), split("4100", 5)}}}),
       "Validation error: A transfer can't be split."},
      {entry(acct, "transfer", "2024-03-01", 10, {{"transfer_to_bank_account_id", 998}}),
       "Not found: bank account 998 not found"},
      {entry(acct, "refund", "2024-03-01", 10), "Validation error: Unknown register entry type 'refund'"},
      {entry(acct, "deposit", "2024-03-01", 100, {{"splits", {split("4000", 60), split("4100", 30)}}}),
       "Validation error: The split lines add up to 90.00, not the 100.00 of the whole \u2014 10.00 still to go."},
      {entry(acct, "deposit", "2024-03-01", 100, {{"splits", {split("4000", 70), split("4100", 40)}}}),
       "Validation error: The split lines add up to 110.00, not the 100.00 of the whole \u2014 10.00 too much, "
       "with to go."},
      {entry(acct, "check", "2024-02-30", 10), "invalid args `entry` for command `create_bank_register_entry`: Date must be a date written YYYY-MM-DD, not \"2024-02-30\"."},
  };
  for (const auto& c : cases) {
    // The entry is printed on a mismatch, since many cases share a message and the text alone
    // wouldn't tell which one failed.
    EXPECT_EQ(refused("create_bank_register_entry", {{"entry", c.entry}}), c.message) << c.entry.dump();
  }
  // Counted once after all the cases: a row left behind by any of them, in either table, shows up
  // here.
  EXPECT_EQ(count("journal_entries"), 0);
  EXPECT_EQ(count("bank_register_details"), 0);
}

TEST_F(RegisterEntries, DescriptionAndDetailsRowKeepWhatWasSent) {
  const auto acct = bank_account();
  // The stray spaces are deliberate. The description is built from the payee as sent, which is why
  // three spaces follow the dash and two come before the bracket, while the details row stores it
  // trimmed.
  const auto chk = check(acct, "2024-03-01", 42,
                         {{"reference", "1042"}, {"payee", "  Acme Supply "}, {"memo", "May rent"},
                          {"payee_address", " 1 Main St \n\n  Springfield "}, {"to_print", true}});
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE id = ?1", chk),
            "Check #1042 \u2014   Acme Supply  (May rent)");
  EXPECT_EQ(text("SELECT payee FROM bank_register_details WHERE journal_entry_id = ?1", chk), "Acme Supply");
  // Only the two ends of the address are trimmed. The blank line, the space before it and the
  // indent of the next line stay.
  EXPECT_EQ(text("SELECT payee_address FROM bank_register_details WHERE journal_entry_id = ?1", chk),
            "1 Main St \n\n  Springfield");
  EXPECT_EQ(integer("SELECT to_print FROM bank_register_details WHERE journal_entry_id = ?1", chk), 1);
  // to_print is kept for checks only: a withdrawal that asks for it is stored with 0. Its
  // description also shows that a missing reference and memo leave no empty "#" or brackets
  // behind.
  const auto wd = write(entry(acct, "withdrawal", "2024-03-02", 5, {{"to_print", true}, {"payee", "City Water"}}));
  EXPECT_EQ(integer("SELECT to_print FROM bank_register_details WHERE journal_entry_id = ?1", wd), 0);
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE id = ?1", wd), "Withdrawal \u2014 City Water");
}

TEST_F(RegisterEntries, LoadingReadsCategorySplitsAndFlagsBack) {
  const auto acct = bank_account();
  // An entry with a single line besides the bank's reads back as a category with empty splits; one
  // with several reads back as splits with a null category. A caller can tell the two apart by
  // either field.
  const auto one = check(acct, "2024-03-01", 30, {{"memo", "paper"}});
  auto d = ok("get_bank_register_entry", {{"journalEntryId", one}});
  EXPECT_EQ(d["entry"]["category_account_id"], ledger("6200"));
  EXPECT_EQ(d["category_account_name"], "Rent Expense");
  EXPECT_TRUE(d["entry"]["splits"].empty());
  EXPECT_EQ(d["entry"]["amount"], 30.0);
  EXPECT_FALSE(d["voided"].get<bool>());

  const auto three = write(entry(acct, "deposit", "2024-03-02", 100,
                                 {{"splits", {split("4000", 50, "goods"), split("4100", 30), split("4200", 20, " tip ")}}}));
  d = ok("get_bank_register_entry", {{"journalEntryId", three}});
  ASSERT_EQ(d["entry"]["splits"].size(), 3u);
  EXPECT_EQ(d["entry"]["splits"][0]["amount"], 50.0);  // a deposit's shares read back positive
  EXPECT_EQ(d["entry"]["splits"][0]["memo"], "goods");
  EXPECT_TRUE(d["entry"]["splits"][1]["memo"].is_null());
  // The memo sent as " tip " comes back trimmed.
  EXPECT_EQ(d["entry"]["splits"][2]["memo"], "tip");
  // The names stand in the same order as the splits, which is the order they were sent in, so the
  // two arrays can be read side by side by index.
  EXPECT_EQ(d["split_account_names"], json::array({"Sales Revenue", "Service Revenue", "Other Income"}));
  EXPECT_TRUE(d["entry"]["category_account_id"].is_null());

  const auto check_split = write(entry(acct, "check", "2024-03-03", 50,
                                       {{"splits", {split("6200", 20), split("6300", 30)}}}));
  d = ok("get_bank_register_entry", {{"journalEntryId", check_split}});
  // A check's shares are debits where a deposit's are credits, yet both read back positive.
  EXPECT_EQ(d["entry"]["splits"][1]["amount"], 30.0);

  // An entry from elsewhere is not read here; one without details reads its description.
  models::JournalEntry manual;
  manual.entry_number = "JE-1";
  manual.entry_date = "2024-03-04";
  manual.description = "Office party";
  manual.is_posted = true;
  manual.lines = {journal_line("1010", 0, 9), journal_line("6400", 9, 0)};
  // Posting through the ledger directly, with no source_type set, gives an entry that touches the
  // bank's account but doesn't belong to the register.
  const auto other = *ledger_service::post(*db, manual);
  EXPECT_EQ(refused("get_bank_register_entry", {{"journalEntryId", other}}),
            "Validation error: That entry wasn't written in the register; open it from where it was made.");
  // Rewriting the source makes it a register entry that still has no details row, so type,
  // reference, payee and memo can only come from taking the description apart: "Check", "#77", the
  // name after the dash and the text in brackets.
  exec(fmt::format("UPDATE journal_entries SET source_type = 'bank_register', source_id = {}, description = "
                   "'Check #77 \u2014 Bob (lunch)' WHERE id = {}",
                   acct, other));
  d = ok("get_bank_register_entry", {{"journalEntryId", other}});
  EXPECT_EQ(d["entry"]["entry_type"], "check");
  EXPECT_EQ(d["entry"]["reference"], "77");
  EXPECT_EQ(d["entry"]["payee"], "Bob");
  EXPECT_EQ(d["entry"]["memo"], "lunch");
  // "Checking fee" begins with the letters of "Check" but is no check, so a bare prefix match
  // would get this wrong. Without a recognised type the entry, which credits the bank 9, reads as
  // a withdrawal.
  exec(fmt::format("UPDATE journal_entries SET description = 'Checking fee' WHERE id = {}", other));
  EXPECT_EQ(ok("get_bank_register_entry", {{"journalEntryId", other}})["entry"]["entry_type"], "withdrawal");
  exec(fmt::format("INSERT INTO bank_register_details (journal_entry_id, bank_account_id, entry_type) "
                   "VALUES ({}, {}, 'withdrawal')", other, acct));
}

TEST_F(RegisterEntries, AnUpdateKeepsNumberAndLineIdsUnlessFiguresChange) {
  const auto acct = bank_account();
  const auto chk = check(acct, "2024-03-01", 60, {{"payee", "Acme"}, {"to_print", true}});
  const auto number = text("SELECT entry_number FROM journal_entries WHERE id = ?1", chk);
  // The id of the bank line is the marker for the whole test: the same id means the lines were
  // edited in place, a new one that they were replaced.
  const auto first_line = bank_line(chk, acct);
  const auto lines_before = count("journal_entry_lines");

  // Amount, date and accounts stay the same, only payee and memo change. The line keeps its id but
  // its description is rewritten. to_print falls back to 0 because this entry doesn't send it: an
  // update replaces the details rather than merging into them.
  ok("update_bank_register_entry",
     {{"journalEntryId", chk}, {"entry", entry(acct, "check", "2024-03-01", 60, {{"payee", "Acme Inc"}, {"memo", "m"}})}});
  EXPECT_EQ(bank_line(chk, acct), first_line);
  EXPECT_EQ(text("SELECT entry_number FROM journal_entries WHERE id = ?1", chk), number);
  EXPECT_EQ(text("SELECT description FROM journal_entry_lines WHERE id = ?1", first_line), "Check \u2014 Acme Inc (m)");
  EXPECT_EQ(integer("SELECT to_print FROM bank_register_details WHERE journal_entry_id = ?1", chk), 0);

  // A new amount replaces the lines. The unchanged line count shows that the old ones are gone,
  // and the balance of -75 that the 60 was taken back first; left in, it would be -135.
  ok("update_bank_register_entry",
     {{"journalEntryId", chk}, {"entry", entry(acct, "check", "2024-03-01", 75, {{"payee", "Acme Inc"}})}});
  EXPECT_NE(bank_line(chk, acct), first_line);
  EXPECT_EQ(count("journal_entry_lines"), lines_before);
  EXPECT_EQ(text("SELECT entry_number FROM journal_entries WHERE id = ?1", chk), number);
  EXPECT_EQ(real("SELECT current_balance FROM accounts WHERE id = ?1", ledger("1010")), -75.0);

  // Moving it to another register follows the account.
  const auto savings = bank_account("Savings", "1020", "savings");
  ok("update_bank_register_entry",
     {{"journalEntryId", chk}, {"entry", entry(savings, "check", "2024-03-01", 75)}});
  // The account is recorded twice, as the entry's source_id and in the details row, and both have
  // to move together.
  EXPECT_EQ(integer("SELECT source_id FROM journal_entries WHERE id = ?1", chk), savings);
  EXPECT_EQ(integer("SELECT bank_account_id FROM bank_register_details WHERE journal_entry_id = ?1", chk), savings);

  // A refused change leaves everything as it was.
  EXPECT_EQ(refused("update_bank_register_entry",
                    {{"journalEntryId", chk}, {"entry", entry(savings, "check", "2024-03-01", 0)}}),
            "Validation error: Amount must be greater than zero");
  // The order matters from here on: voiding adds a reversing entry and closes the check to
  // changes, so it comes after every update that should succeed.
  ok("void_check", {{"request", {{"kind", "register"}, {"id", chk}, {"void_date", "2024-03-02"}}}});
  EXPECT_EQ(refused("update_bank_register_entry",
                    {{"journalEntryId", chk}, {"entry", entry(savings, "check", "2024-03-01", 10)}}),
            "Validation error: This entry has been voided, so it can't be changed. Record it again if it's needed.");
  // The reversal is found through reverses_entry_id. It is refused with a different message from
  // the voided check, as it was never written in the register.
  const auto reversal = integer("SELECT id FROM journal_entries WHERE reverses_entry_id = ?1", chk);
  EXPECT_EQ(refused("update_bank_register_entry",
                    {{"journalEntryId", reversal}, {"entry", entry(savings, "check", "2024-03-01", 10)}}),
            "Validation error: Only an entry written in the register can be changed here.");
  // A voided entry can't be changed but can still be opened, and says that it is voided.
  EXPECT_TRUE(ok("get_bank_register_entry", {{"journalEntryId", chk}})["voided"].get<bool>());
}

TEST_F(RegisterEntries, LastEntryOfAPayeeAndThePayeeList) {
  const auto acct = bank_account();
  const auto savings = bank_account("Savings", "1020", "savings");
  // A blank payee and a missing one both answer null, not an error, as does an unknown name
  // further down.
  EXPECT_TRUE(ok("get_last_register_entry_for_payee", {{"payee", "   "}}).is_null());
  EXPECT_TRUE(ok("get_last_register_entry_for_payee", json::object()).is_null());

  check(acct, "2024-03-01", 10, {{"payee", "Acme Supply"}});
  // This is the entry to be found. Two later ones carry the same payee, the voided check of the
  // 9th and the transfer of the 10th, and both have to be passed over.
  const auto newest = check(acct, "2024-03-05", 20, {{"payee", "acme supply"}, {"memo", "ink"}});
  const auto voided = check(acct, "2024-03-09", 30, {{"payee", "ACME SUPPLY"}});
  ok("void_check", {{"request", {{"kind", "register"}, {"id", voided}, {"void_date", "2024-03-09"}}}});
  write(entry(acct, "transfer", "2024-03-10", 5, {{"transfer_to_bank_account_id", savings}, {"payee", "Acme Supply"}}));
  deposit(acct, "2024-03-02", 15, {{"payee", "City Water"}});

  // The name is matched without regard to case or to the spaces around it.
  const auto found = ok("get_last_register_entry_for_payee", {{"payee", " ACME supply "}});
  EXPECT_EQ(found["journal_entry_id"], newest);
  EXPECT_EQ(found["entry"]["memo"], "ink");
  EXPECT_TRUE(ok("get_last_register_entry_for_payee", {{"payee", "Nobody"}}).is_null());

  const auto payees = ok("get_register_payees");
  ASSERT_EQ(payees.size(), 2u);
  auto first = payees[0].get<std::string>();
  // Several spellings of this payee are on file, and this test checks only which payee comes
  // first, so case is levelled before comparing. The cast to unsigned char is needed because
  // tolower is undefined for negative values.
  for (auto& ch : first) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(first, "acme supply");
  EXPECT_EQ(payees[1], "City Water");
}

TEST_F(RegisterEntries, ListingRunsTheBalanceOverTheWholeHistory) {
  const auto acct = bank_account();
  // Dates cycle through 28 days and amounts through 1, 2 and 3, so the entries aren't made in date
  // order. The sum is 83 rounds of 6 plus 1, or 499; whole numbers this small add up exactly in a
  // double, which allows an exact comparison.
  for (int i = 0; i < 250; ++i)
    deposit(acct, fmt::format("2024-01-{:02}", 1 + i % 28), 1.0 + i % 3);
  double total = 0;
  for (int i = 0; i < 250; ++i) total += 1.0 + i % 3;
  auto lines = ok("get_bank_register", {{"bankAccountId", acct}});
  // With no limit given, 200 lines come back, yet the newest balance covers all 250 deposits: the
  // limit cuts the listing after the balance has been run, not before.
  ASSERT_EQ(lines.size(), 200u);
  EXPECT_EQ(lines[0]["balance"], total);
  EXPECT_EQ(lines[0]["date"], "2024-01-28");
  // Zero and negative limits both mean the whole history.
  for (int limit : {0, -1}) EXPECT_EQ(ok("get_bank_register", {{"bankAccountId", acct}, {"limit", limit}}).size(), 250u);
  EXPECT_EQ(ok("get_bank_register", {{"bankAccountId", acct}, {"limit", 3}}).size(), 3u);
  EXPECT_EQ(refused("get_bank_register", {{"bankAccountId", 999}}), "Not found: bank account 999 not found");
}

TEST_F(RegisterEntries, ListingShowsTransfersSplitsVoidsAndPaychecks) {
  const auto acct = bank_account();
  const auto savings = bank_account("Savings", "1020", "savings");
  // A bank account without entries gives an empty array, not null or an error.
  EXPECT_EQ(ok("get_bank_register", {{"bankAccountId", savings}}), json::array());

  write(entry(acct, "transfer", "2024-03-01", 500, {{"transfer_to_bank_account_id", savings}}));
  write(entry(acct, "deposit", "2024-03-02", 90,
              {{"splits", {split("4000", 30), split("4100", 30), split("4200", 30)}}}));
  const auto voided = check(acct, "2024-03-03", 40, {{"reference", "101"}, {"payee", "Acme"}});
  ok("void_check", {{"request", {{"kind", "register"}, {"id", voided}, {"void_date", "2024-03-04"}}}});

  models::JournalEntry pay;
  pay.entry_number = "PAY-1";
  pay.entry_date = "2024-03-05";
  pay.description = "Payroll 2024-03-05";
  pay.source_type = "payroll";
  pay.source_id = 7;
  pay.is_posted = true;
  // One pay run credits the bank twice, 800 and 400 against a debit of 1200, and each credit
  // becomes a register line of its own. Check number and payee are taken from the line's
  // description, since the entry's own names neither.
  pay.lines = {journal_line("6000", 1200, 0, 1),
               journal_line("1010", 0, 800, 2, "Paycheck #1043 \u2014 Jane Roe"),
               journal_line("1010", 0, 400, 3, "Paycheck #1044 \u2014 Max Low")};
  ASSERT_TRUE(ledger_service::post(*db, pay));

  const auto lines = ok("get_bank_register", {{"bankAccountId", acct}, {"limit", 0}});
  ASSERT_EQ(lines.size(), 6u);
  // Newest first: two paycheck lines, the reversal, the voided check, the split deposit, the transfer.
  EXPECT_EQ(lines[0]["reference"], "1044");
  EXPECT_EQ(lines[1]["reference"], "1043");
  EXPECT_EQ(lines[1]["payee"], "Jane Roe");
  // The line leads back to the pay run itself through the entry's source_id of 7, not to the
  // journal entry.
  EXPECT_EQ(lines[1]["document_kind"], "pay_run");
  EXPECT_EQ(lines[1]["document_id"], 7);
  EXPECT_EQ(lines[2]["deposit"], 40.0);
  // Running up from the oldest: -500 for the transfer, +90 makes -410, the check -450, and its
  // reversal brings it back to -410. The paychecks of 800 and 400 then lead to the -1610 checked
  // below. A voided check stays in the sum and is offset by its reversal.
  EXPECT_EQ(lines[2]["balance"], -410.0);
  EXPECT_EQ(lines[3]["voided"], true);
  EXPECT_EQ(lines[3]["reference"], "101");
  EXPECT_EQ(lines[3]["entry_type"], "check");
  EXPECT_EQ(lines[3]["document_kind"], "register");
  EXPECT_EQ(lines[4]["category"], "Split (3 accounts)");
  EXPECT_EQ(lines[5]["entry_type"], "transfer");
  EXPECT_EQ(lines[5]["payment"], 500.0);
  EXPECT_EQ(lines[0]["balance"], -1610.0);

  // The same journal entry seen from the other account: the type turns to transfer_in, the payment
  // becomes a deposit, and the category names the account across.
  const auto other_side = ok("get_bank_register", {{"bankAccountId", savings}});
  ASSERT_EQ(other_side.size(), 1u);
  EXPECT_EQ(other_side[0]["entry_type"], "transfer_in");
  EXPECT_EQ(other_side[0]["deposit"], 500.0);
  EXPECT_EQ(other_side[0]["category"], "Checking Account");
}

TEST_F(RegisterEntries, BankAccountLookupsKeepInactiveAccountsOutOfTheList) {
  const auto acct = bank_account();
  const auto old = bank_account("Old", "1020", "savings");
  // Deleting only marks the account inactive: it can still be fetched by its id, but the list
  // leaves it out.
  ok("delete_bank_account", {{"id", old}});
  EXPECT_EQ(ok("get_bank_account", {{"id", old}})["is_active"], false);
  const auto list = ok("get_bank_accounts");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], acct);
  // This lookup writes "Bank" with a capital, unlike the register commands' message for the same
  // case; both are compared letter by letter.
  EXPECT_EQ(refused("get_bank_account", {{"id", 999}}), "Not found: Bank account 999 not found");
}

// The payee list on register details written straight into a company, as a long history or an
// imported file leaves them: no ledger lines, which the list never reads.
class RegisterPayeeList : public ::testing::Test {
 protected:
  void SetUp() override {
    db = fresh_company(dir.path());
    ASSERT_TRUE(db);
    bank = add_bank_account(*db, "1010");
  }

  // A journal entry on `date`, with register details naming `payee` unless `register_entry` is
  // false (an entry made elsewhere, which the list passes over). Written with the next reading.
  void add(const std::string& date, const std::optional<std::string>& payee, bool register_entry = true) {
    // Entries are only queued here, so that thousands of them can go in together; listed and
    // grouped both write the queue before they read.
    pending.push_back({date, payee, register_entry});
  }

  void write_pending() {
    auto c = db->lock();
    // One transaction for the whole batch, as a commit for each row would make the long histories
    // slow. An ASSERT that fails here leaves only this function, and the caller goes on.
    ASSERT_TRUE(c.exec("BEGIN"));
    for (const auto& e : pending) {
      auto je = c.prepare("INSERT INTO journal_entries (entry_number, entry_date, source_type, is_posted) "
                          "VALUES (?1, ?2, ?3, 1)");
      ASSERT_TRUE(je);
      // The counter is never set back, not even when a test empties the tables between cases, so
      // entry numbers stay unique within a test.
      je->bind_all(fmt::format("T-{}", ++entries), e.date, e.register_entry ? "bank_register" : "invoice");
      ASSERT_TRUE(je->run());
      if (!e.register_entry) continue;
      auto d = c.prepare("INSERT INTO bank_register_details (journal_entry_id, bank_account_id, entry_type, "
                         "payee) VALUES (?1, ?2, 'check', ?3)");
      ASSERT_TRUE(d);
      // The row id must be read before the details are inserted, since that insert changes what
      // last_insert_rowid returns.
      d->bind_all(c.last_insert_rowid(), bank, e.payee);
      ASSERT_TRUE(d->run());
    }
    ASSERT_TRUE(c.exec("COMMIT"));
    // Emptying the queue makes a second call write nothing, so listed and grouped can run one
    // after the other, in either order, over the same rows.
    pending.clear();
  }

  std::vector<std::string> listed() {
    write_pending();
    auto names = bank_register_service::list_register_payee_names(*db);
    // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns one. A failed call is reported and then answers as an empty list.
    EXPECT_TRUE(names) << names.error().message;
    return names ? *names : std::vector<std::string>{};
  }

  // What grouping every register entry by payee answers: the list must answer the same.
  std::vector<std::string> grouped() {
    write_pending();
    auto c = db->lock();
    // SQLite fills a bare column beside a single MAX() from the row holding the maximum, so each
    // payee is spelt as on its newest entry. TRIM serves only to drop blanks; the grouping uses
    // the name as stored, so " Real" and "Real" remain two payees.
    auto st = c.prepare(
        "SELECT d.payee FROM bank_register_details d JOIN journal_entries je ON je.id = "
        "d.journal_entry_id WHERE d.payee IS NOT NULL AND TRIM(d.payee) <> '' "
        "GROUP BY d.payee COLLATE NOCASE ORDER BY MAX(je.entry_date) DESC LIMIT 1000");
    EXPECT_TRUE(st);
    std::vector<std::string> names;
    if (!st) return names;
    for (auto row = st->step(); row && *row; row = st->step()) names.push_back(st->get_text(0).value_or("?"));
    return names;
  }

  // Members are destroyed in reverse order, so the database, declared after the directory, is
  // closed before the directory goes.
  TempDir dir;
  std::unique_ptr<db::Database> db;
  std::int64_t bank = 0;
  int entries = 0;
  struct Pending {
    std::string date;
    std::optional<std::string> payee;
    bool register_entry = true;
  };
  std::vector<Pending> pending;
};

TEST_F(RegisterPayeeList, AnswersAsTheGroupingByPayee) {
  using Entry = std::pair<std::string, std::optional<std::string>>;
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::vector<std::string> expected;
  };
  // Expected lists are worked out by hand. In the second case the newest day, 2024-03-05, has both
  // "ACME" and "Acme", and the one entered first gives the spelling. In the third, "may" is
  // entered last but dated 2023-12-31, so it changes neither the place nor the spelling of "May".
  const Case cases[] = {
      {"payees last used on one day come in order of name, case aside",
       {{"2024-03-05", "zeta"}, {"2024-03-05", "Beta"}, {"2024-03-05", "alpha"}, {"2024-03-06", "Mid"}},
       {"Mid", "alpha", "Beta", "zeta"}},
      {"a payee in several cases is spelt as on its newest entry, the first entered of that day",
       {{"2024-03-01", "acme"}, {"2024-03-05", "ACME"}, {"2024-03-05", "Acme"}, {"2024-03-02", "acme"},
        {"2024-03-04", "Bolt"}},
       {"ACME", "Bolt"}},
      {"by the entry's date, not the order entries were made in",
       {{"2024-05-01", "May"}, {"2024-01-01", "January"}, {"2024-03-01", "March"}, {"2023-12-31", "may"}},
       {"May", "March", "January"}},
      {"blank payees are left out; spaces inside or around a name are part of it",
       {{"2024-03-01", std::nullopt}, {"2024-03-02", ""}, {"2024-03-03", "   "}, {"2024-02-01", "Real"},
        {"2024-01-01", " Real"}, {"2024-01-02", "Re al"}},
       {"Real", "Re al", " Real"}},
      {"no payee at all", {{"2024-03-01", std::nullopt}, {"2024-03-02", " "}}, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    sql(*db, "DELETE FROM bank_register_details; DELETE FROM journal_entries");
    // An entry made elsewhere goes in before the case's own and another after them, so the list
    // has to pass over such entries at both ends of the order of entry.
    add("2024-03-07", std::nullopt, false);
    for (const auto& [date, payee] : k.entries) add(date, payee);
    add("2024-01-15", std::nullopt, false);
    EXPECT_EQ(listed(), k.expected);
    // The reference query is held to the same hand-made answers as the service, which is what lets
    // the random histories below use it as their measure.
    EXPECT_EQ(grouped(), k.expected);
  }
}

// Long histories drawn at random, a few payees used often and most seldom, each in several
// cases, with blanks and entries made elsewhere among them: with fewer payees than the list
// holds (the seldom ones met only far back), with more, and with many sharing the day on which
// the list is cut at 1000.
TEST_F(RegisterPayeeList, LongHistoriesAnswerAsTheGroupingByPayee) {
  struct Case {
    const char* what;
    int entries;
    int payees;
    int days;
    bool more_than_the_list_holds;
  };
  const Case cases[] = {
      {"600 payees over 8,000 entries", 8000, 600, 3000, false},
      {"900 payees, most used once or twice", 2500, 900, 2000, false},
      {"3,000 payees: the 1000 most recent kept", 4500, 3000, 3000, true},
      {"1,500 payees over 40 days: ties where the list is cut", 4000, 1500, 40, true},
  };
  // The fixed seed repeats the same draws on each run. One generator serves all the cases, so
  // adding, moving or resizing a case changes the histories of those after it.
  std::mt19937 random(20261216);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    sql(*db, "DELETE FROM bank_register_details; DELETE FROM journal_entries");
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < k.entries; ++i) {
      const int day = static_cast<int>(u(random) * k.days);
      // Every month is given 28 days, making 336 to a year, so each day number gives a valid date
      // and a later number a later date. Day 2999 becomes 2023-12-04, and the case with 40 days
      // runs from 2015-01-01 to 2015-02-12.
      const auto date = fmt::format("{}-{:02}-{:02}", 2015 + day / 336, 1 + day % 336 / 28, 1 + day % 28);
      const double pick = u(random);
      // One draw decides the kind of entry: below 0.05 it was made elsewhere, up to 0.065 it has
      // no payee, up to 0.08 a payee of spaces, and the remaining 92 per cent have a name. The
      // tests must stay in rising order.
      if (pick < 0.05) {
        add(date, std::nullopt, false);
        continue;
      }
      if (pick < 0.08) {
        add(date, pick < 0.065 ? std::optional<std::string>() : std::optional<std::string>("  "));
        continue;
      }
      // Cubed, so that the low numbers are the payees used often.
      const auto n = static_cast<int>(std::pow(u(random), 3.0) * k.payees);
      // With 600 payees a draw of 0.5 gives 0.125 * 600, so "payee 75": half of the entries fall
      // on the lowest eighth of the numbers.
      std::string name = fmt::format("payee {}", n);
      const double spelling = u(random);
      // About a fifth of the names become "Payee n" and a tenth "PAYEE N", so a payee used often
      // occurs in three spellings that must count as one.
      if (spelling < 0.2) name[0] = 'P';
      else if (spelling < 0.3) for (auto& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      add(date, name);
    }
    const auto expected = grouped();
    ASSERT_FALSE(expected.empty());
    // This checks the history drawn rather than the service: a case meant to overflow the list
    // must fill it to 1000, and the others must stay below, or the comparison would no longer
    // cover what the case is named for.
    EXPECT_EQ(expected.size() == 1000, k.more_than_the_list_holds) << expected.size();
    EXPECT_EQ(listed(), expected);
  }
}

// Payees not used in the last several thousand entries, found behind a long run of one busy payee.
TEST_F(RegisterPayeeList, PayeesUsedLongAgoKeepTheirPlaceAndSpelling) {
  // Oldest of all, so it must decide neither place nor spelling. On 2010-01-01 "RARE B" is entered
  // before "rare b" and gives the spelling, and "Rare A", last used that same day, comes ahead of
  // it by name.
  add("2009-06-01", "rare b");
  add("2010-01-01", "RARE B");
  add("2010-01-01", "rare b");
  add("2010-01-01", "Rare A");
  add("2011-01-01", "Middle");
  add("2010-06-01", "   ");
  // The dates run from 2020 to 2024, and these are entered last, so the seldom used payees lie
  // behind all 6000 both by date and by order of entry.
  for (int i = 0; i < 6000; ++i) add(fmt::format("{}-{:02}-{:02}", 2020 + i / 1200, 1 + i % 12, 1 + i % 28), "Often");
  const std::vector<std::string> expected = {"Often", "Middle", "Rare A", "RARE B"};
  EXPECT_EQ(listed(), expected);
  EXPECT_EQ(grouped(), expected);
}

}  // namespace
}  // namespace velquorn::test
