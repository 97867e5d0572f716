// The journal entry commands: input checks, the accountant's copy, posting in whole cents,
// edits along the figures and the memo paths, and the list.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "commands/ledger/ledger_commands.h"
#include "ledger/ledger_fixture.h"
#include "services/ledger/journal_entry_service.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::test {
namespace {

namespace lc = ledger_commands;
using journal_entry_service::JournalEntryFilter;

// The helpers report a failed call with its error text and hand back an empty entry or id 0, so
// the test that called them is marked failed at that point.
class JournalCommandsTest : public LedgerTest {
 protected:
  // The entry as the command stored it, with its lines.
  models::JournalEntry stored(std::int64_t id) {
    // The error text is read only when the load failed, since a result that holds a value has no
    // error to read.
    auto e = ledger_service::load_journal_entry(*db, id);
    EXPECT_TRUE(e) << (e ? "" : e.error().to_string());
    return e.value_or(models::JournalEntry{});
  }
  std::int64_t create(const models::JournalEntry& e) {
    // Goes through the command's service, with its input checks and audit row, whereas the
    // fixture's post() hands the entry straight to the ledger service.
    auto id = journal_entry_service::create_journal_entry(*db, e);
    EXPECT_TRUE(id) << (id ? "" : id.error().to_string());
    return id.value_or(0);
  }
  void make_accountants_copy() {
    // From this row on, create and update follow the accountant's copy rules, so entries that
    // should belong to the business have to be posted before this is called.
    exec("INSERT INTO accountant_copy (id, company_name, exported_at, app_version) "
         "VALUES (1, 'Acme Ltd', '2024-06-01 10:00', '2.2.3')");
  }
  // Clears one line of the entry in a finalized reconciliation.
  void reconcile_first_line(std::int64_t entry_id) {
    // The entry's first line must be on account 1010, or the statement balance comes out as 0. For
    // JE-400, whose first line credits 1010 with 35, the statement ends at 0 - 35 = -35.
    exec("INSERT INTO bank_accounts (name, ledger_account_id) SELECT 'Main', id FROM accounts WHERE account_number = '1010'");
    // The statement ties out: it ends at what the cleared line moved on the bank's account.
    exec("INSERT INTO bank_reconciliations (bank_account_id, statement_date, statement_ending_balance, status) "
         "SELECT MAX(id), '2024-05-31', (SELECT COALESCE(SUM(debit_amount - credit_amount), 0) FROM "
         "journal_entry_lines WHERE id = (SELECT MIN(id) FROM journal_entry_lines WHERE journal_entry_id = " +
         std::to_string(entry_id) + ") AND account_id = (SELECT id FROM accounts WHERE account_number = '1010')), "
         "'finalized' FROM bank_accounts");
    // MAX(id) is the reconciliation inserted just above, and MIN(id) is the same line whose amount
    // gave the statement its ending balance.
    exec("INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) "
         "SELECT (SELECT MAX(id) FROM bank_reconciliations), MIN(id) FROM journal_entry_lines WHERE journal_entry_id = " +
         std::to_string(entry_id));
  }
};

// Every case starts from a valid entry that balances at 10.00 and changes one thing. The negative
// amounts also put the totals out (a debit of -5 leaves 5 against 10), yet the reply names the
// sign, so the sign check comes before the balance check.
TEST_F(JournalCommandsTest, CreateChecksTheInputFirst) {
  struct Case {
    models::JournalEntry entry;
    const char* reply;
  };
  // Builds a new entry on each call, so a change made for one case can't carry over into the next.
  auto with = [&](auto change) {
    auto e = entry("JE-100", "2024-05-01", {{"6200", 10, 0}, {"1000", 0, 10}});
    change(e);
    return e;
  };
  const Case cases[] = {
      {with([](auto& e) { e.entry_number = "   "; }), "Validation error: Entry number cannot be empty"},
      {with([](auto& e) { e.entry_date = ""; }), "Validation error: Entry date cannot be empty"},
      {with([](auto& e) { e.entry_date = "2024.05.01"; }), "Validation error: Entry date must be in YYYY-MM-DD format"},
      {with([](auto& e) { e.entry_date = "2024-5-1"; }),
       "Validation error: Entry date must be a valid date in YYYY-MM-DD format"},
      {with([](auto& e) { e.entry_date = "2024-02-30"; }),
       "Validation error: Entry date must be a valid date in YYYY-MM-DD format"},
      {with([](auto& e) { e.lines.clear(); }), "Journal entry must have at least one line"},
      {with([](auto& e) { e.lines[1].debit_amount = -5; }), "Validation error: Line 2 debit amount cannot be negative"},
      {with([](auto& e) { e.lines[0].credit_amount = -1; }), "Validation error: Line 1 credit amount cannot be negative"},
      {with([](auto& e) { e.lines[1].credit_amount = 9.98; }),
       "Validation error: Journal entry does not balance: Debits (10.00) != Credits (9.98)"},
      // A cent out is out: the books must add up to the cent.
      {with([](auto& e) { e.lines[1].credit_amount = 9.99; }),
       "Validation error: Journal entry does not balance: Debits (10.00) != Credits (9.99)"},
      {with([](auto& e) {
         // One cent out again, at a size where doubles err the other way: 10 - 9.99 comes out just
         // under 0.01 and 100 - 99.99 just over it. A check comparing the raw difference with 0.01
         // would treat the two cases differently.
         e.lines[0].debit_amount = 100;
         e.lines[1].credit_amount = 99.99;
       }),
       "Validation error: Journal entry does not balance: Debits (100.00) != Credits (99.99)"},
  };
  // The expected reply is streamed into the assertion so that an entry accepted by mistake can be
  // told from the others in the loop.
  for (const auto& c : cases) {
    auto r = journal_entry_service::create_journal_entry(*db, c.entry);
    ASSERT_FALSE(r) << c.reply;
    EXPECT_EQ(r.error().to_string(), c.reply);
  }
  // None of the refused entries left a header row behind.
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM journal_entries"), 0);
}

TEST_F(JournalCommandsTest, CreatePostsWholeCentsAndLogsIt) {
  // The credit of 99.995 becomes 100.00 in whole cents, so the entry balances although the figures
  // as given differ by half a cent.
  auto e = entry("JE-101", "2024-05-01", {{"6200", 100.00, 0}, {"1000", 0, 99.995}});
  e.description = "Rent";
  const auto id = create(e);
  const auto s = stored(id);
  // The line itself holds the rounded figure, so the account balance and the sum of its lines
  // agree.
  EXPECT_DOUBLE_EQ(s.lines[1].credit_amount, 100.00);
  EXPECT_EQ(s.entry_number, "JE-101");
  // Balances are debits less credits, so a credit of 100.00 on an untouched account leaves
  // -100.00.
  EXPECT_DOUBLE_EQ(balance_of("1000"), -100.00);
  // The audit row is found by the new entry's id, and its text is compared whole: an added key or
  // another key order would fail here.
  EXPECT_EQ(scalar_text("SELECT new_values FROM audit_log WHERE table_name = 'journal_entries' AND record_id = ?1 "
                        "AND action = 'INSERT'",
                        id),
            R"({"description":"Rent","entry_number":"JE-101"})");

  // The same entry once more, under a number that is now taken, comes back as a validation error.
  auto dup = journal_entry_service::create_journal_entry(*db, e);
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().kind, ErrorKind::Validation);
}

TEST_F(JournalCommandsTest, CreateInTheClosedPeriodIsRefusedBeforeTheFigures) {
  close_books("2024-03-31");
  // Two things are wrong at once: the date lies in the closed period, and debits of 10 face
  // credits of 9. Getting the period's reply shows which check runs first.
  auto e = entry("JE-102", "2024-03-15", {{"6200", 10, 0}, {"1000", 0, 9}});
  auto r = journal_entry_service::create_journal_entry(*db, e);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("so a new journal entry dated 2024-03-15 is not allowed"), std::string::npos);
}

TEST_F(JournalCommandsTest, AccountantsCopyKeepsTheBusinessEntriesReadOnly) {
  // Posted before the copy is made, which is what makes it the business's entry in the checks
  // below.
  const auto business = post(entry("JE-200", "2024-05-01", {{"6200", 10, 0}, {"1000", 0, 10}}));
  make_accountants_copy();
  // The caller claims an invoice source with id 77. On a copy that claim is dropped: the stored
  // source type is "accountant" and the source id is empty.
  auto e = entry("JE-201", "2024-05-02", {{"6200", 20, 0}, {"1000", 0, 20}}, "invoice", 77);
  const auto own = create(e);
  EXPECT_EQ(stored(own).source_type, "accountant");
  EXPECT_EQ(stored(own).source_id, std::nullopt);

  // Even a change of memo alone is refused here, unlike in a closed or reconciled period, where
  // memos stay open.
  auto change_business = stored(business);
  change_business.description = "Changed";
  auto refused = journal_entry_service::update_journal_entry(*db, change_business);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(),
            "Business rule violation: This is an accountant's copy: the business's entries can be "
            "reviewed but not changed. Your own journal entries can be.");

  // The same kind of edit passes for an entry created on the copy.
  auto change_own = stored(own);
  change_own.description = "Accountant's note";
  ASSERT_TRUE(journal_entry_service::update_journal_entry(*db, change_own));
  EXPECT_EQ(stored(own).description, "Accountant's note");

  // Without an id there is no stored entry to compare with, so the update is refused outright.
  auto no_id = change_own;
  no_id.id.reset();
  EXPECT_EQ(journal_entry_service::update_journal_entry(*db, no_id).error().to_string(), "Journal entry ID required");
}

TEST_F(JournalCommandsTest, EntriesMadeByDocumentsAreNotEditedHere) {
  // Payroll and reversal entries have replies of their own, while the invoice gets the general
  // text with its source type filled in. An edit of the description alone is enough to draw each
  // of them.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"invoice",
       "This journal entry was created by a invoice document and can't be edited directly. Correct it by "
       "voiding or editing that source document (e.g. the invoice or bill), which reposts the entry."},
      {"payroll",
       "This entry was posted by a processed pay run and can't be edited. To correct it, open the pay run "
       "and void the paycheck (or the whole run), then pay it again on an off-cycle run."},
      {"reversal", "A reversal entry can't be edited. Reverse the original entry instead."},
  };
  // Gives each posted entry its own number, DOC-1 to DOC-3, as a number can't be used twice.
  int n = 0;
  for (const auto& [source, text] : cases) {
    const auto id = post(entry("DOC-" + std::to_string(++n), "2024-05-01", {{"1100", 10, 0}, {"4000", 0, 10}}, source, 1));
    auto e = stored(id);
    e.description = "Edited";
    auto r = journal_entry_service::update_journal_entry(*db, e);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "Validation error: " + text);
  }
}

TEST_F(JournalCommandsTest, ClosedPeriodKeepsFiguresFlagsAndTagsButNotMemos) {
  // Both entries have to be posted before the books are closed, because a new entry dated in March
  // would be refused afterwards.
  const auto march = post(entry("JE-300", "2024-03-15", {{"6200", 10, 0, "Rent"}, {"1000", 0, 10}}));
  const auto april = post(entry("JE-301", "2024-04-10", {{"6200", 10, 0}, {"1000", 0, 10}}));
  exec("INSERT INTO classes (name) VALUES ('Retail')");
  // Closing through the fixture also takes a snapshot of the period, which TearDown passes to its
  // check of the books. The memo edit below must therefore pass that check too.
  close_books("2024-03-31");

  // Changes the memo of the entry and of one line, and leaves figures, date, flags and tags as
  // stored.
  auto memo = stored(march);
  memo.description = "March rent";
  memo.lines[0].description = "Rent for March";
  ASSERT_TRUE(journal_entry_service::update_journal_entry(*db, memo));
  EXPECT_EQ(stored(march).lines[0].description, "Rent for March");

  // The change is a plain function pointer, so the lambdas in the table can't capture anything.
  struct Case {
    std::int64_t id;
    void (*change)(models::JournalEntry&);
    const char* phrase;
  };
  // The amounts case moves both sides to 11, so the entry still balances and only the closed
  // period can refuse it. The April entry is itself in the open period; its new date, 2024-03-20,
  // falls in the closed one, and that is the date the reply names.
  const Case cases[] = {
      {march, [](models::JournalEntry& e) { e.lines[0].debit_amount = 11, e.lines[1].credit_amount = 11; },
       "so editing the amounts of an entry dated 2024-03-15"},
      {march, [](models::JournalEntry& e) { e.is_adjusting = true; },
       "so marking an entry as adjusting or not dated 2024-03-15"},
      {april, [](models::JournalEntry& e) { e.entry_date = "2024-03-20"; },
       "so moving an entry to a date dated 2024-03-20"},
      {march, [](models::JournalEntry& e) { e.lines[0].class_id = 1; },
       "so changing the class or location of an entry dated 2024-03-15"},
  };
  // Loads the entry afresh for each case, so the edit differs from the stored entry in that one
  // respect.
  for (const auto& c : cases) {
    auto e = stored(c.id);
    c.change(e);
    auto r = journal_entry_service::update_journal_entry(*db, e);
    ASSERT_FALSE(r) << c.phrase;
    EXPECT_NE(r.error().message.find(c.phrase), std::string::npos) << r.error().message;
  }
}

TEST_F(JournalCommandsTest, ReconciledLinesLockFiguresButNotMemos) {
  // The 1010 line comes first because reconcile_first_line() clears the line with the lowest id
  // and counts it only if it is on that account.
  const auto id = post(entry("JE-400", "2024-05-10", {{"1010", 0, 35}, {"6300", 35, 0}}));
  reconcile_first_line(id);
  // A memo on the header and one on a line both go through while the first line is cleared.
  auto memo = stored(id);
  memo.description = "Power bill";
  memo.lines[1].description = "May";
  ASSERT_TRUE(journal_entry_service::update_journal_entry(*db, memo));

  // Both sides go to 36, so the edit balances and the refusal can only come from the
  // reconciliation.
  auto figures = stored(id);
  figures.lines[0].credit_amount = 36;
  figures.lines[1].debit_amount = 36;
  auto r = journal_entry_service::update_journal_entry(*db, figures);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "This entry has a line that's part of a finalized bank reconciliation, so its accounts, amounts, "
            "and date are locked. Reverse the entry (or reopen the reconciliation) to change them. You can "
            "still edit the memo.");
  // With the figures untouched, moving the entry by a single day is refused as well.
  auto moved = stored(id);
  moved.entry_date = "2024-05-11";
  EXPECT_FALSE(journal_entry_service::update_journal_entry(*db, moved));
}

TEST_F(JournalCommandsTest, ReorderingAndMemosTakeTheMemoPath) {
  const auto id = post(entry("JE-500", "2024-05-10", {{"6200", 30, 0}, {"6300", 20, 0}, {"1000", 0, 50}}));
  const auto before = stored(id);
  auto e = before;
  // The swap changes only where the lines sit in the request; each keeps its id and line_order.
  // The memo then goes on the cash line, which is third in the stored entry, and is looked for at
  // lines[2] after the update.
  std::swap(e.lines[0], e.lines[2]);
  e.lines[0].description = "From the till";
  ASSERT_TRUE(journal_entry_service::update_journal_entry(*db, e));
  const auto after = stored(id);
  ASSERT_EQ(after.lines.size(), 3u);
  // Unchanged ids show that the stored lines were updated in place. A figures edit gives the first
  // line a new id, as the next test shows.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(after.lines[i].id, before.lines[i].id);
    EXPECT_EQ(after.lines[i].line_order, before.lines[i].line_order);
  }
  EXPECT_EQ(after.lines[2].description, "From the till");
}

TEST_F(JournalCommandsTest, FiguresEditMovesBalancesByTheDifference) {
  const auto id = post(entry("JE-600", "2024-05-10", {{"6200", 30, 0}, {"1000", 0, 30}}));
  const auto before = stored(id);
  auto e = before;
  // The debit grows from 30 to 45, and the credit grows with it and moves from 1000 to 1010.
  // Account 1000 must get its 30 back (-30 + 30 = 0), while 1010 takes the full -45.
  e.lines[0].debit_amount = 45;
  e.lines[1].account_id = account_id("1010");
  e.lines[1].credit_amount = 45;
  e.description = "Corrected";
  ASSERT_TRUE(journal_entry_service::update_journal_entry(*db, e));
  EXPECT_DOUBLE_EQ(balance_of("6200"), 45);
  EXPECT_DOUBLE_EQ(balance_of("1000"), 0);
  EXPECT_DOUBLE_EQ(balance_of("1010"), -45);
  const auto after = stored(id);
  // A new id shows that the old line was replaced and not updated in place, while the entry keeps
  // its own id and number.
  EXPECT_NE(after.lines[0].id, before.lines[0].id);
  EXPECT_EQ(after.description, "Corrected");
  EXPECT_EQ(after.entry_number, "JE-600");

  // The old values hold the entry as it was before the edit, with accounts written as number and
  // name, and the total of one side, 30.0.
  const auto audit = scalar_text("SELECT old_values FROM audit_log WHERE table_name = 'journal_entries' "
                                 "AND record_id = ?1 AND action = 'UPDATE'",
                                 id);
  ASSERT_TRUE(audit);
  EXPECT_EQ(*audit,
            R"({"description":null,"entry_date":"2024-05-10","entry_number":"JE-600","lines":[)"
            R"({"account":"6200 Rent Expense","class_id":null,"credit":0.0,"debit":30.0,"description":null},)"
            R"({"account":"1000 Cash","class_id":null,"credit":30.0,"debit":0.0,"description":null}],"total":30.0})");

  // Starts from the corrected entry at 45 on each side and raises only the debit. The balance
  // check below shows that the refusal left the earlier edit standing.
  auto unbalanced = stored(id);
  unbalanced.lines[0].debit_amount = 50;
  auto r = journal_entry_service::update_journal_entry(*db, unbalanced);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Journal entry does not balance: debits (50.00) != credits (45.00)");
  EXPECT_DOUBLE_EQ(balance_of("6200"), 45);
}

// Figures beyond what cents can hold exactly used to overflow the cent totals and leave a
// running balance at infinity (then NULL). Every way in refuses them and leaves the books as
// they were; the fixture's invariants then check every balance is finite and equals its lines.
TEST_F(JournalCommandsTest, AmountsBeyondTheBoundAreRefusedOnEveryWayIn) {
  // This entry is the one every case tries to edit. It keeps its 30s until the last case is
  // accepted.
  const auto id = post(entry("JE-700", "2024-05-10", {{"6200", 30, 0}, {"1000", 0, 30}}));
  const std::string bound = "must be a number no larger than 999,999,999,999.99 either way";
  // An empty message marks a case that is accepted. The first three figures belong to the first
  // line's debit and credit and the second line's credit.
  struct Case {
    double debit, credit, other_credit;
    std::string message;
  } cases[] = {
      {100.0, 1e308, 100.0, "Line 1 credit amount " + bound},
      {9.3e16, 0, 9.3e16, "Line 1 debit amount " + bound},
      {1e12, 0, 1e12, "Line 1 debit amount " + bound},
      {5e11, 0, 5e11, ""},  // within the bound: accepted (last, as it takes the number)
  };
  // The figure 1e12 is just one cent over the bound of 999,999,999,999.99, while 5e11 is about
  // half of it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.debit);
    // All cases share the number JE-R, which works because a refused entry doesn't take it.
    auto fresh = entry("JE-R", "2024-02-01", {{"6200", c.debit, c.credit}, {"1010", 0, c.other_credit}});
    auto created = journal_entry_service::create_journal_entry(*db, fresh);
    auto edit = stored(id);
    edit.lines[0].debit_amount = c.debit;
    edit.lines[0].credit_amount = c.credit;
    edit.lines[1].credit_amount = c.other_credit;
    auto updated = journal_entry_service::update_journal_entry(*db, edit);
    // The accepted case ends here: JE-R is now in the books, so the direct post below would be a
    // second entry under the same number.
    if (c.message.empty()) {
      ASSERT_TRUE(created) << created.error().to_string();
      ASSERT_TRUE(updated) << updated.error().to_string();
      continue;
    }
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().message, c.message);
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error().message, c.message);
    // The posting core refuses them too, whoever calls it.
    auto direct = ledger_service::post(*db, fresh);
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error().message, c.message);
  }
  // 1e308 and then 10 on the same account, both accepted before: neither is now.
  for (double amount : {1e308, -1e308, 1e13}) {
    // An opening balance is a single signed amount, so the bound is tried in both directions and
    // the reply names no line.
    auto r = opening_balance_service::post_opening_balance(*db, account_id("1500"), "2023-12-31", amount);
    ASSERT_FALSE(r) << amount;
    EXPECT_EQ(r.error().message, "Opening balance " + bound);
  }
  // A balance of exactly 10 shows that none of the three refused amounts reached the account.
  ASSERT_TRUE(opening_balance_service::post_opening_balance(*db, account_id("1500"), "2023-12-31", 10));
  EXPECT_DOUBLE_EQ(balance_of("1500"), 10);
}

TEST_F(JournalCommandsTest, AdjustingFlagOfARegisterEntryIsLeftAlone) {
  // A register entry as the register writes it: on a bank account, with its details row.
  exec("INSERT INTO bank_accounts (name, account_type, ledger_account_id) "
       "SELECT 'Operating', 'checking', id FROM accounts WHERE account_number = '1010'");
  // The bank account just inserted; its id serves both as the entry's source id and in the details
  // row.
  const auto bank = scalar_int("SELECT MAX(id) FROM bank_accounts");
  const auto reg = post(entry("JE-700", "2024-05-10", {{"6200", 5, 0}, {"1010", 0, 5}}, "bank_register", bank));
  exec(fmt::format("INSERT INTO bank_register_details (journal_entry_id, bank_account_id, entry_type) "
                   "VALUES ({}, {}, 'check')", reg, bank));
  // The update succeeds without an error, but the flag is not stored, so a caller can't tell from
  // the reply that it was ignored.
  auto e = stored(reg);
  e.is_adjusting = true;
  ASSERT_TRUE(journal_entry_service::update_journal_entry(*db, e));
  EXPECT_FALSE(stored(reg).is_adjusting);

  // With the source "adjustment" and no register details, the same change on the same accounts is
  // stored.
  const auto manual = post(entry("JE-701", "2024-05-10", {{"6200", 5, 0}, {"1010", 0, 5}}, "adjustment"));
  auto m = stored(manual);
  m.is_adjusting = true;
  ASSERT_TRUE(journal_entry_service::update_journal_entry(*db, m));
  EXPECT_TRUE(stored(manual).is_adjusting);
}

TEST_F(JournalCommandsTest, ListPagesOnlyWhenAsked) {
  // L-01 to L-30 fall on the first of May and L-31 to L-45 on the second, so the list runs from
  // L-45 down to L-01.
  for (int i = 1; i <= 45; ++i)
    post(entry(fmt::format("L-{:02}", i), i <= 30 ? "2024-05-01" : "2024-05-02", {{"6200", 1, 0}, {"1000", 0, 1}}));

  struct Case {
    JournalEntryFilter filter;
    std::size_t count;
    const char* first;
  };
  // Page 3 by 20 skips 40 entries and leaves L-05 to L-01. A page size of 0 is taken as 1, and
  // without a page size the whole list is page 1, so page 2 is empty.
  const Case cases[] = {
      {{}, 45, "L-45"},
      {{.per_page = 0}, 1, "L-45"},
      {{.page = 3, .per_page = 20}, 5, "L-05"},
      {{.page = 2}, 0, ""},
      {{.date_to = "2024-05-01"}, 30, "L-30"},  // same date: newest id first
      {{.date_from = "2024-05-02", .page = 1, .per_page = 10}, 10, "L-45"},
      {{.is_posted = false}, 0, ""},
  };
  for (const auto& c : cases) {
    auto reply = lc::get_journal_entries(*db, c.filter);
    ASSERT_TRUE(reply);
    const json list = json::parse(reply->text);
    ASSERT_EQ(list.size(), c.count);
    // An empty list has no front element to read.
    if (c.count) {
      EXPECT_EQ(list.front()["entry_number"], c.first);
    }
    // The page's lines are read in one query and handed to their entries: each entry has its
    // own two lines, in their order.
    for (const auto& e : list) {
      ASSERT_EQ(e["lines"].size(), 2u) << e["entry_number"];
      for (const auto& line : e["lines"]) EXPECT_EQ(line["journal_entry_id"], e["id"]);
      EXPECT_EQ(e["lines"][0]["account_number"], "6200");
      EXPECT_EQ(e["lines"][1]["account_number"], "1000");
    }
  }
  EXPECT_EQ(ledger_service::load_journal_entry(*db, 9999).error().to_string(), "Not found: Journal entry 9999 not found");
}

// The whole journal is written as it is read, a batch of entries at a time: every entry, on
// either side of a batch's edge, is the same text as the entry read on its own, with its lines.
TEST_F(JournalCommandsTest, WholeListIsTheEntriesAsReadOneByOne) {
  const int n = 1100;  // two batch edges and a part batch
  // Every third entry has three lines and the others two, so lines handed to the wrong entry would
  // show. The days run through 1 to 28 over and over (i = 27 gives 28, i = 28 gives 1), so date
  // order differs from id order.
  for (int i = 1; i <= n; ++i) {
    if (i % 3 == 0)
      post(entry(fmt::format("W-{:04}", i), fmt::format("2024-04-{:02}", 1 + i % 28),
                 {{"6200", 2, 0}, {"6300", 1.5, 0}, {"1000", 0, 3.5, "été ☃"}}));
    else
      post(entry(fmt::format("W-{:04}", i), fmt::format("2024-04-{:02}", 1 + i % 28),
                 {{"6200", 0.01 * i, 0}, {"1000", 0, 0.01 * i}}));
  }
  auto reply = lc::get_journal_entries(*db, {});
  ASSERT_TRUE(reply) << reply.error().to_string();
  const json list = json::parse(reply->text);
  ASSERT_EQ(list.size(), static_cast<std::size_t>(n));
  // The expected text takes its entries in the reply's own order, so this comparison covers only
  // how each entry is written; the loop at the end covers the order.
  std::string expected = "[";
  for (const auto& e : list) {
    if (expected.size() > 1) expected += ',';
    // Written without indentation and with letters such as "é" left as they are, since the
    // comparison is made on the text and not on parsed values.
    expected += json(stored(e["id"].get<std::int64_t>())).dump(-1, ' ', false, json::error_handler_t::replace);
  }
  expected += ']';
  EXPECT_EQ(reply->text, expected);
  // Newest first, every entry once.
  for (std::size_t i = 1; i < list.size(); ++i) {
    // Dates in YYYY-MM-DD form sort as text in date order. On equal dates the ids must strictly
    // fall, so an entry listed twice in a row fails too.
    const auto a = list[i - 1]["entry_date"].get<std::string>(), b = list[i]["entry_date"].get<std::string>();
    EXPECT_TRUE(a > b || (a == b && list[i - 1]["id"] > list[i]["id"])) << i;
  }
}

TEST_F(JournalCommandsTest, ReverseCommandLogsTheReversal) {
  const auto id = post(entry("JE-800", "2024-05-10", {{"6200", 5, 0}, {"1000", 0, 5}}));
  auto rev = journal_entry_service::reverse_journal_entry(*db, id, "2024-05-11", std::string("Oops"));
  ASSERT_TRUE(rev) << rev.error().to_string();
  // The audit row is filed under the id of the reversal and points back to the original. Doubled
  // braces are how fmt writes a single one, so id 1 gives {"reversal_of":1}.
  EXPECT_EQ(scalar_text("SELECT new_values FROM audit_log WHERE table_name = 'journal_entries' AND record_id = ?1", *rev),
            fmt::format(R"({{"reversal_of":{}}})", id));
  EXPECT_DOUBLE_EQ(balance_of("6200"), 0);
}

}  // namespace
}  // namespace velquorn::test
