// The posting core: line and balance checks, the closed-period test and its phrases, the
// transaction rule and the running balances.
#include <gtest/gtest.h>

#include "common/money.h"
#include "ledger/ledger_fixture.h"
#include "services/ledger/journal_entry_service.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::test {
namespace {

using ledger_service::kNewEntry;

// Sends entries through the posting core and checks three results: the error text, the rows stored
// and the running account balances. Many tests post the same entry twice, plainly and with
// kNewEntry, because the two paths differ in wording and in the order of their checks. Others
// reach the core through replace or the journal entry service, or call it inside a transaction the
// test opened itself. Entry numbers are unique in the database, so loops build a fresh number for
// each attempt.
class PostingCoreTest : public LedgerTest {};

// One two-line entry: debit goes on account 6200 and credit on account 1000, so the gap between
// them is the amount the entry is out.
struct BalanceCase {
  double debit;
  double credit;
  bool posts;
  const char* message;  // through the core; empty when it posts
};

TEST_F(PostingCoreTest, BalanceToleranceIsHalfACentAndMessagesShowTwoDecimals) {
  // Less than half a cent out, as doubles sum it, is the most an entry may be: a cent or 0.6 of
  // one is refused, so nothing the core takes leaves the books apart (the books' own check below,
  // and the fixture's after the test, run over every entry that posted).
  const BalanceCase cases[] = {
      {10.00, 9.99, false, "Journal entry does not balance: debits (10.00) != credits (9.99)"},
      {100.00, 99.99, false, "Journal entry does not balance: debits (100.00) != credits (99.99)"},
      {100.00, 99.98, false, "Journal entry does not balance: debits (100.00) != credits (99.98)"},
      {100.00, 99.994, false, "Journal entry does not balance: debits (100.00) != credits (99.99)"},
      {100.00, 100.006, false, "Journal entry does not balance: debits (100.00) != credits (100.01)"},
      {100.00, 99.995, true, ""},
      {0.30, 0.1 + 0.2, true, ""},
  };
  // The table brackets this limit. A gap of 0.006 is refused and 99.995 against 100.00 still
  // posts. The last case needs a tolerance at all, since 0.1 + 0.2 as doubles comes out slightly
  // above 0.30 and an exact comparison would refuse it.
  EXPECT_EQ(money::kBalanceTolerance, money::kHalfCent);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.debit << " against " << c.credit);
    auto e = entry("BAL-" + std::to_string(++n), "2024-05-01", {{"6200", c.debit, 0}, {"1000", 0, c.credit}});
    auto r = ledger_service::post(*db, e);
    EXPECT_EQ(r.has_value(), c.posts);
    if (!c.posts) {
      EXPECT_EQ(r.error().to_string(), std::string("Validation error: ") + c.message);
    }

    // When the first post succeeded it took the plain number, so the second attempt needs its own
    // or it would fail as a duplicate.
    e.entry_number += "-new";
    auto fresh = ledger_service::post(*db, e, kNewEntry);
    EXPECT_EQ(fresh.has_value(), c.posts);
    // The new-entry path words the same refusal with capitals, so the expected text is derived
    // from the table. Each replacement has the length of the word it replaces, which leaves the
    // rest of the message in place.
    if (!c.posts) {
      std::string capitalised = c.message;
      capitalised.replace(capitalised.find("debits"), 6, "Debits");
      capitalised.replace(capitalised.find("credits"), 7, "Credits");
      EXPECT_EQ(fresh.error().to_string(), "Validation error: " + capitalised);
    }
  }
  EXPECT_TRUE(books_invariants(*db));
}

TEST_F(PostingCoreTest, AnEntryWithoutLinesIsRefusedAfterTheClosedPeriod) {
  close_books("2024-03-31");
  // The date lies in the closed period, yet the plain path reports the missing lines. That shows
  // which check comes first there.
  auto empty = entry("E-1", "2024-03-15", {});
  EXPECT_EQ(ledger_service::post(*db, empty).error().message, "Journal entry must have at least one line");
  // A new entry meets the closed period first.
  EXPECT_NE(ledger_service::post(*db, empty, kNewEntry)
                .error()
                .message.find("a new journal entry dated 2024-03-15"),
            std::string::npos);
  // Once the date is past the close date, the new-entry path also gets as far as the line check.
  empty.entry_date = "2024-04-02";
  EXPECT_EQ(ledger_service::post(*db, empty, kNewEntry).error().message,
            "Journal entry must have at least one line");
}

TEST_F(PostingCoreTest, AnEntryWhoseLinesAllRoundToNothingIsRefusedOnEveryPath) {
  struct Case {
    double debit;
    double credit;
    bool posts;
  };
  // Each amount is rounded to cents on its own. 0.004 against 0 is inside the balance tolerance,
  // so only the no-amount rule can refuse it. 0.001 and 0.0049 both round to 0.00, while 0.005
  // rounds up to 0.01 and posts.
  const Case cases[] = {
      {0.004, 0, false}, {0, 0, false}, {0.004, 0.004, false}, {0.001, 0.0049, false},
      {0.005, 0.005, true}, {0.01, 0.01, true},
  };
  constexpr const char* kNothing = "Journal entry has no amount: every line rounds to 0.00";
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.debit << " against " << c.credit);
    // Counted before the attempts, because entries posted by earlier cases stay in the table.
    const auto stored = scalar_int("SELECT COUNT(*) FROM journal_entries");
    auto e = entry("Z-" + std::to_string(++n), "2024-05-01", {{"6200", c.debit, 0}, {"1000", 0, c.credit}});
    auto core = ledger_service::post(*db, e);
    e.entry_number += "-new";
    auto fresh = ledger_service::post(*db, e, kNewEntry);
    // The suffixes add up, so the first case uses Z-1, Z-1-new and Z-1-new-form.
    e.entry_number += "-form";
    auto form = journal_entry_service::create_journal_entry(*db, e);
    EXPECT_EQ(core.has_value(), c.posts);
    EXPECT_EQ(fresh.has_value(), c.posts);
    EXPECT_EQ(form.has_value(), c.posts);
    if (!c.posts) {
      EXPECT_EQ(core.error().message, kNothing);
      EXPECT_EQ(fresh.error().message, kNothing);
      EXPECT_EQ(form.error().message, kNothing);
    }
    // All three paths must agree: a case stores three entries or none.
    EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM journal_entries"), stored + (c.posts ? 3 : 0));
  }

  // An entry's lines rewritten to nothing are refused too, and the entry keeps its own.
  auto kept = ledger_service::post(*db, entry("Z-kept", "2024-05-02", {{"6200", 7, 0}, {"1000", 0, 7}}));
  ASSERT_TRUE(kept);
  // Built only for its lines, which are handed to replace; this entry itself is not posted.
  const auto nothing = entry("Z-kept", "2024-05-02", {{"6200", 0.003, 0}, {"1000", 0, 0.003}});
  auto replaced = ledger_service::replace(*db, *kept, std::nullopt, "2024-05-02", nothing.lines);
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().message, kNothing);
  // The debits are summed as whole cents, 7.00 becoming 700, so the comparison is between
  // integers. ROUND comes before CAST because the cast alone would cut off a fraction.
  EXPECT_EQ(scalar_int("SELECT CAST(ROUND(SUM(debit_amount) * 100) AS INTEGER) FROM journal_entry_lines "
                       "WHERE journal_entry_id = ?1",
                       *kept),
            700);
  EXPECT_TRUE(books_invariants(*db));
}

TEST_F(PostingCoreTest, ClosedPeriodRefusesOnAndBeforeTheDateNamingTheDocument) {
  // The date closed through is itself closed: 2024-03-31 is refused and 2024-04-01 is the first
  // day that posts.
  close_books("2024-03-31");
  auto on = ledger_service::post(*db, entry("C-1", "2024-03-31", {{"6200", 5, 0}, {"1000", 0, 5}}));
  ASSERT_FALSE(on);
  EXPECT_EQ(on.error().to_string(),
            "Validation error: The books are closed through 2024-03-31, so a journal entry dated "
            "2024-03-31 is not allowed. The closed period must keep the figures that were reported "
            "and filed. Post a correcting entry in the current open period instead (or reopen the "
            "period first, if that is genuinely what you intend).");
  EXPECT_TRUE(ledger_service::post(*db, entry("C-2", "2024-04-01", {{"6200", 5, 0}, {"1000", 0, 5}})));
  auto bill =
      ledger_service::post(*db, entry("C-3", "2024-03-15", {{"6200", 5, 0}, {"2000", 0, 5}}, "bill", 7));
  ASSERT_FALSE(bill);
  // rfind with position 0 matches only at the start of the text, so this is a prefix test. The
  // source type bill changes the phrase to "a bill"; the advice that follows is checked in full
  // above.
  EXPECT_EQ(bill.error().message.rfind("The books are closed through 2024-03-31, so a bill dated 2024-03-15 is not allowed.", 0), 0u)
      << bill.error().message;
}

TEST_F(PostingCoreTest, SourceTypesNameTheirDocumentAndEverythingElseIsAJournalEntry) {
  // Several words share a phrase, such as payment and received_payment. The match is exact: a
  // capital letter or a leading space is enough to fall back to "a journal entry", as does having
  // no source type.
  const std::pair<std::optional<std::string>, const char*> cases[] = {
      {"bill", "a bill"},
      {"refund", "a refund for a voided document"},
      {"payment", "a customer payment"},
      {"received_payment", "a customer payment"},
      {"bill_payment", "a bill payment"},
      {"vendor_payment", "a bill payment"},
      {"returned_check", "a returned check"},
      {"returned_received_payment", "a returned check"},
      {"opening_balance", "an opening balance"},
      {"opening_balance_close", "an opening balance"},
      {"reversal", "reversing an entry"},
      {"bank_transaction", "a categorized bank line"},
      {"customer_credit_refund", "a credit refund"},
      {"depreciation", "depreciation"},
      {"journal_entry", "a journal entry"},
      {"Bill", "a journal entry"},
      {" bill", "a journal entry"},
      {std::nullopt, "a journal entry"},
  };
  for (const auto& [word, phrase] : cases) {
    // The optional string is turned into an optional view by hand; the view points into the table,
    // which outlives the call.
    EXPECT_EQ(ledger_service::describe_source_type(word ? std::optional<std::string_view>(*word) : std::nullopt),
              phrase)
        << (word ? *word : "(none)");
  }
}

TEST_F(PostingCoreTest, NoClosedPeriodMeansEveryDatePosts) {
  // The order matters, since the setups build on each other: both UPDATE statements need the
  // settings row, so the DELETE has to come last.
  const char* setups[] = {
      "UPDATE company_settings SET period_closed_through = NULL WHERE id = 1",
      "UPDATE company_settings SET period_closed_through = '' WHERE id = 1",
      "DELETE FROM company_settings WHERE id = 1",
  };
  int n = 0;
  for (const char* setup : setups) {
    SCOPED_TRACE(setup);
    exec(setup);
    EXPECT_FALSE(ledger_service::fetch_period_closed_through(*db));
    EXPECT_TRUE(ledger_service::post(
        *db, entry("OPEN-" + std::to_string(++n), "1999-01-01", {{"6200", 1, 0}, {"1000", 0, 1}}), kNewEntry));
  }
}

TEST_F(PostingCoreTest, InsideTheCallersTransactionAFailureIsLeftToTheCaller) {
  // The test keeps this lock while post runs on the same thread, so post has to work under a lock
  // its caller already holds.
  auto c = db->lock();
  ASSERT_TRUE(c.exec("BEGIN"));
  ASSERT_TRUE(c.exec("UPDATE company_settings SET company_name = 'Mid-transaction' WHERE id = 1"));
  auto bad = entry("T-1", "2024-05-02", {{"6200", 20, 0}, {"1000", 0, 20}});
  bad.lines[1].account_id = 987654;  // no such account: the second line fails
  auto r = ledger_service::post(*db, bad);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "Not found: Account 987654 not found");
  // The core issued no ROLLBACK: the caller's transaction and its own change are still there.
  EXPECT_TRUE(c.in_transaction());
  EXPECT_EQ(scalar_text("SELECT company_name FROM company_settings WHERE id = 1"), "Mid-transaction");
  // The caller's rollback removes whatever post had written before it failed, including any change
  // to the running balance of 6200.
  ASSERT_TRUE(c.exec("ROLLBACK"));
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM journal_entries"), 0);
  EXPECT_DOUBLE_EQ(balance_of("6200"), 0);
}

TEST_F(PostingCoreTest, OwnTransactionWritesAllOrNothing) {
  // The same kind of bad entry as in the test above, but with no transaction open, so here the
  // core itself has to undo its work.
  auto bad = entry("T-2", "2024-05-02", {{"6200", 20, 0}, {"1000", 0, 20}});
  bad.lines[1].account_id = 987654;
  ASSERT_FALSE(ledger_service::post(*db, bad));
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM journal_entries"), 0);
  EXPECT_DOUBLE_EQ(balance_of("6200"), 0);
  // A transaction left open here would make the next post behave as if its caller owned one.
  EXPECT_FALSE(db->lock().in_transaction());
}

TEST_F(PostingCoreTest, RunningBalancesAreDebitPositiveWhateverTheNormalSide) {
  post(entry("R-1", "2024-05-03", {{"1000", 50, 0}, {"4000", 0, 50}}));
  EXPECT_DOUBLE_EQ(balance_of("1000"), 50);
  // The stored balance is debits minus credits, so a 50 credit to 4000 gives -50. The trial
  // balance instead shows such an amount as a positive credit.
  EXPECT_DOUBLE_EQ(balance_of("4000"), -50);
}

TEST_F(PostingCoreTest, LinesKeepTheirOrderNumberAndListOrder) {
  auto e = entry("O-1", "2024-05-04", {{"6200", 30, 0}, {"6300", 20, 0}, {"1000", 0, 50}});
  // The order numbers repeat and run backwards on purpose: the core must store them as given,
  // without renumbering the lines or sorting by them.
  e.lines[0].line_order = 4;
  e.lines[1].line_order = 4;
  e.lines[2].line_order = 1;
  const auto id = post(e);
  auto c = db->lock();
  auto st = c.prepare("SELECT line_order, debit_amount FROM journal_entry_lines WHERE journal_entry_id = ?1 ORDER BY id");
  ASSERT_TRUE(st);
  st->bind_all(id);
  std::vector<std::pair<std::int64_t, double>> rows;
  while (*st->step()) rows.emplace_back(*st->get_int64(0), *st->get_real(1));
  // Reading by id shows the order of insertion. The last debit is 0 because the line on 1000 is
  // the credit of 50.
  EXPECT_EQ(rows, (std::vector<std::pair<std::int64_t, double>>{{4, 30}, {4, 20}, {1, 0}}));
}

TEST_F(PostingCoreTest, UnpostedEntriesAndLooseDatesAreRefused) {
  auto unposted = entry("U-1", "2024-05-05", {{"6200", 5, 0}, {"1000", 0, 5}});
  unposted.is_posted = false;
  auto r = ledger_service::post(*db, unposted);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Validation);

  // In turn: a one-digit month, a day that does not exist, a leading space, a trailing space, a
  // two-digit year and no date. The core gives them all one message and does not trim.
  for (const char* date : {"2024-5-05", "2024-02-30", " 2024-05-05", "2024-05-05 ", "24-05-05", ""}) {
    SCOPED_TRACE(date);
    auto e = entry(std::string("D-") + date, date, {{"6200", 5, 0}, {"1000", 0, 5}});
    auto core = ledger_service::post(*db, e);
    ASSERT_FALSE(core);
    EXPECT_EQ(core.error().message, "Entry date must be a valid date in YYYY-MM-DD format");
    EXPECT_FALSE(ledger_service::post(*db, e, kNewEntry));
  }
  // One unposted entry and six dates on two paths make thirteen attempts, and none may leave a
  // row.
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM journal_entries"), 0);
}

TEST_F(PostingCoreTest, DuplicateNumberFailsOnTheUniqueColumn) {
  post(entry("DUP-1", "2024-05-06", {{"6200", 5, 0}, {"1000", 0, 5}}));
  auto again = ledger_service::post(*db, entry("DUP-1", "2024-05-06", {{"6200", 5, 0}, {"1000", 0, 5}}));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, ErrorKind::Validation);
  EXPECT_EQ(again.error().message, "Another record already has this entry number.");
  // The balance is 5 and not 10, so the refused duplicate added nothing to the account.
  EXPECT_DOUBLE_EQ(balance_of("6200"), 5);
}

}  // namespace
}  // namespace velquorn::test
