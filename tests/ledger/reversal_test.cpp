// Loading entries back and reversing them: the mirror entry, its link, the correction of a
// document's entry on the right date, and the reverse command's refusals.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "ledger/ledger_fixture.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::test {
namespace {

using ledger_service::load_journal_entry;

// Adds nothing to the shared ledger fixture. Tests here count rows over the whole journal_entries
// table, so they need to start without entries.
class ReversalTest : public LedgerTest {};

TEST_F(ReversalTest, ReversingEntryMirrorsTheLinesAndLinksBack) {
  // The braces give account, debit, credit and an optional line description. The trailing pair
  // names the source document, here invoice 41.
  const auto original = post(entry("INV-POST-1", "2024-05-10", {{"1100", 150, 0}, {"4000", 0, 150}}, "invoice", 41));
  auto id = ledger_service::reverse(*db, original, "2024-05-20", "Void of invoice INV-1001");
  ASSERT_TRUE(id) << id.error().to_string();
  auto rev = load_journal_entry(*db, *id);
  ASSERT_TRUE(rev);
  EXPECT_TRUE(is_system_number(rev->entry_number, "JE-")) << rev->entry_number;
  EXPECT_EQ(rev->entry_date, "2024-05-20");
  EXPECT_EQ(rev->source_type, "reversal");
  // This differs from the reverse command, where source_id is the id of the reversed entry. The
  // dependable link back to an entry is reverses_entry_id, checked below.
  EXPECT_EQ(rev->source_id, 41);  // the document's id, not the reversed entry's
  EXPECT_TRUE(rev->is_posted);
  ASSERT_EQ(rev->lines.size(), 2u);
  // Same order as the original, each side exchanged.
  EXPECT_EQ(rev->lines[0].account_number, "1100");
  EXPECT_DOUBLE_EQ(rev->lines[0].credit_amount, 150);
  EXPECT_DOUBLE_EQ(rev->lines[0].debit_amount, 0);
  EXPECT_EQ(rev->lines[1].account_number, "4000");
  EXPECT_DOUBLE_EQ(rev->lines[1].debit_amount, 150);
  // The given description replaces the text of both lines here, while the reverse command keeps a
  // line's own description.
  for (const auto& l : rev->lines) EXPECT_EQ(l.description, "Void of invoice INV-1001");
  EXPECT_EQ(scalar_int("SELECT reverses_entry_id FROM journal_entries WHERE id = ?1", *id), original);
  // Original and reversal cancel out: 150 debit less 150 credit on 1100, and the opposite on 4000.
  EXPECT_DOUBLE_EQ(balance_of("1100"), 0);
  EXPECT_DOUBLE_EQ(balance_of("4000"), 0);
}

TEST_F(ReversalTest, CorrectionLandsOnTheOriginalDateOrTodayWhenThatIsClosed) {
  const auto closed = post(entry("INV-POST-2", "2024-02-10", {{"1100", 80, 0}, {"4000", 0, 80}}, "invoice", 5));
  const auto open = post(entry("INV-POST-3", "2024-04-05", {{"1100", 60, 0}, {"4000", 0, 60}}, "invoice", 6));
  // Closing comes after posting because new entries are refused in a closed period. The 2024-02-10
  // entry ends up inside it and the 2024-04-05 entry outside.
  close_books("2024-03-31");

  struct Case {
    std::int64_t id;
    const char* date;
    const char* description;
  };
  // A closed original is corrected today, 2024-06-15, and the description gains the original date
  // so the gap between the two can be understood. An open original is corrected on its own date
  // and the text is left as given.
  const Case cases[] = {
      {closed, "2024-06-15", "Void of invoice INV-1001 (original dated 2024-02-10, in a closed period)"},
      {open, "2024-04-05", "Void of invoice INV-1001"},
  };
  for (const auto& c : cases) {
    auto id = ledger_service::reverse_entry_for_correction(*db, c.id, "Void of invoice INV-1001");
    ASSERT_TRUE(id) << id.error().to_string();
    auto rev = load_journal_entry(*db, *id);
    ASSERT_TRUE(rev);
    EXPECT_EQ(rev->entry_date, c.date);
    EXPECT_EQ(rev->description, c.description);
  }
}

TEST_F(ReversalTest, CorrectionFailsWhenEvenTodayIsClosed) {
  const auto id = post(entry("INV-POST-4", "2024-02-10", {{"1100", 80, 0}, {"4000", 0, 80}}, "invoice", 5));
  // This close date lies beyond today, so neither the original date nor the fallback is open. The
  // call fails without writing an entry, as the count of one confirms.
  close_books("2024-12-31");
  auto r = ledger_service::reverse_entry_for_correction(*db, id, "Void");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("so reversing an entry dated 2024-06-15 is not allowed"), std::string::npos)
      << r.error().message;
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM journal_entries"), 1);
}

TEST_F(ReversalTest, LoadingAMissingEntryOrOneWithoutLines) {
  auto missing = load_journal_entry(*db, 4242);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "Not found: Journal entry 4242 not found");

  // Written with plain SQL to get an entry that has no lines at all. Loading it gives an empty
  // list, so having no lines is kept apart from having no entry, which is an error.
  exec("INSERT INTO journal_entries (entry_number, entry_date, is_posted) VALUES ('BARE', '2024-05-01', 1)");
  const auto bare = scalar_int("SELECT id FROM journal_entries WHERE entry_number = 'BARE'");
  auto loaded = load_journal_entry(*db, bare);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->lines.empty());
  EXPECT_EQ(loaded->entry_number, "BARE");
  exec("DELETE FROM journal_entries WHERE entry_number = 'BARE'");
}

TEST_F(ReversalTest, ReverseCommandMirrorsNumbersAndDescribes) {
  const auto id = post(entry("JE-7", "2024-01-31",
                             {{"6200", 100, 0, "Rent accrual"}, {"6300", 25, 0}, {"2000", 0, 125, "Owed"}}));
  struct Case {
    std::optional<std::string> memo;
    const char* description;
  };
  // Only the first reversal stands; the second entry exists to try the empty memo.
  const auto other = post(entry("JE-8", "2024-01-31", {{"6200", 10, 0}, {"2000", 0, 10}}));
  // The description is built from the original's number and date, and a memo follows after a dash.
  // An empty memo adds neither the dash nor any text.
  const std::pair<std::int64_t, Case> cases[] = {
      {id, {"Accrual reversal", "Reversal of JE-7 from 2024-01-31 \u2014 Accrual reversal"}},
      {other, {std::string(), "Reversal of JE-8 from 2024-01-31"}},
  };
  for (const auto& [target, c] : cases) {
    auto rev_id = ledger_service::reverse_entry(*db, target, "2024-02-01", c.memo);
    ASSERT_TRUE(rev_id) << rev_id.error().to_string();
    auto rev = load_journal_entry(*db, *rev_id);
    ASSERT_TRUE(rev);
    // Numbers from this command start with REV-, while those made by reverse start with JE-.
    EXPECT_TRUE(is_system_number(rev->entry_number, "REV-")) << rev->entry_number;
    EXPECT_EQ(rev->description, c.description);
    EXPECT_EQ(rev->source_type, "reversal");
    EXPECT_EQ(rev->source_id, target);
    // Line numbers run from 1 without gaps, in the order the lines are loaded.
    for (std::size_t i = 0; i < rev->lines.size(); ++i) EXPECT_EQ(rev->lines[i].line_order, static_cast<int>(i + 1));
  }
  // Finds the reversal through its link to JE-7, since the loop's ids are out of scope here.
  auto rev = load_journal_entry(*db, scalar_int("SELECT id FROM journal_entries WHERE reverses_entry_id = ?1", id));
  ASSERT_TRUE(rev);
  ASSERT_EQ(rev->lines.size(), 3u);
  EXPECT_EQ(rev->lines[0].description, "Rent accrual");  // the line's own memo carries over
  EXPECT_DOUBLE_EQ(rev->lines[0].credit_amount, 100);
  // The single credit of 125 becomes a debit that balances the two mirrored credits, 100 and 25.
  EXPECT_DOUBLE_EQ(rev->lines[2].debit_amount, 125);
}

TEST_F(ReversalTest, ReverseCommandRefusals) {
  const auto manual = post(entry("M-1", "2024-05-01", {{"6200", 40, 0}, {"1000", 0, 40}}));
  const auto payroll = post(entry("P-1", "2024-05-01", {{"6000", 40, 0}, {"1000", 0, 40}}, "payroll", 3));
  const auto invoice = post(entry("I-1", "2024-05-01", {{"1100", 40, 0}, {"4000", 0, 40}}, "invoice", 9));
  const auto accountant = post(entry("A-1", "2024-05-01", {{"6200", 4, 0}, {"1000", 0, 4}}, "accountant"));
  // This one reversal sets up two refusals: the original now has a reversal, and the reversal
  // itself may not be reversed.
  auto first = ledger_service::reverse_entry(*db, manual, "2024-05-02", std::nullopt);
  ASSERT_TRUE(first) << first.error().to_string();

  // Entries that belong to a document must be corrected through that document, or the books would
  // be corrected twice. Pay runs get their own wording, and other types have their stored
  // source_type put into a general message. The accountant entry was posted without a source id
  // and is still refused, so the type is what decides.
  const std::pair<std::int64_t, std::string> cases[] = {
      {manual, "This entry has already been reversed."},
      {*first, "This entry is itself a reversal \u2014 reverse the original entry instead."},
      {payroll,
       "This entry was posted by a processed pay run. To correct it, open the pay run and void the "
       "paycheck (or the whole run), then pay it again on an off-cycle run."},
      {invoice,
       "This journal entry was created by a invoice document. To reverse it, void or correct that "
       "source document (e.g. void the invoice or bill) \u2014 that posts the proper reversal. "
       "Reversing it here would double-correct the books."},
      {accountant,
       "This journal entry was created by a accountant document. To reverse it, void or correct that "
       "source document (e.g. void the invoice or bill) \u2014 that posts the proper reversal. "
       "Reversing it here would double-correct the books."},
  };
  for (const auto& [id, text] : cases) {
    auto r = ledger_service::reverse_entry(*db, id, "2024-05-03", std::nullopt);
    ASSERT_FALSE(r) << id;
    EXPECT_EQ(r.error().to_string(), "Validation error: " + text);
  }
  // The expected text has no "Validation error: " prefix because message holds the bare text,
  // while to_string puts the kind of error in front.
  EXPECT_EQ(ledger_service::reverse_entry(*db, 999, "2024-05-03", std::nullopt).error().message,
            "Journal entry 999 not found");
}

TEST_F(ReversalTest, AlreadyReversedIsReadFromTheLinkNotFromSourceIds) {
  // A manual entry whose id happens to equal the id of an invoice whose posting was voided: the
  // void's reversal carries source_id = the invoice id, which says nothing about the manual entry.
  const auto manual = post(entry("M-2", "2024-05-01", {{"6200", 40, 0}, {"1000", 0, 40}}));
  // The last argument deliberately reuses the manual entry's id as the invoice id, which creates
  // the collision.
  const auto invoice_entry = post(entry("I-2", "2024-05-01", {{"1100", 70, 0}, {"4000", 0, 70}}, "invoice", manual));
  ASSERT_TRUE(ledger_service::reverse_entry_for_correction(*db, invoice_entry, "Void"));
  // Confirms the trap is set: a lookup by source_type and source_id would find this reversal and
  // wrongly take the manual entry as reversed.
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'reversal' AND source_id = ?1", manual), 1);

  auto r = ledger_service::reverse_entry(*db, manual, "2024-05-02", std::nullopt);
  ASSERT_TRUE(r) << r.error().to_string();
  // The second attempt is refused because the first one has now written a link to this entry.
  EXPECT_EQ(ledger_service::reverse_entry(*db, manual, "2024-05-02", std::nullopt).error().message,
            "This entry has already been reversed.");
}

TEST_F(ReversalTest, ReversalDatesMustBeOpenAndWellFormed) {
  const auto id = post(entry("M-3", "2024-05-01", {{"6200", 40, 0}, {"1000", 0, 40}}));
  close_books("2024-04-30");
  // The closing date belongs to the closed period, so a reversal on 2024-04-30 itself is refused.
  auto closed = ledger_service::reverse_entry(*db, id, "2024-04-30", std::nullopt);
  ASSERT_FALSE(closed);
  EXPECT_NE(closed.error().message.find("so a reversing entry dated 2024-04-30 is not allowed"), std::string::npos);
  // The three cover a missing zero, a day that does not exist and free text, and they share one
  // message.
  for (const char* bad : {"2024-5-2", "2024-05-32", "May 2"}) {
    auto r = ledger_service::reverse_entry(*db, id, bad, std::nullopt);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message, "Reversal date must be a valid date in YYYY-MM-DD format");
  }
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM journal_entries"), 1);
}

}  // namespace
}  // namespace velquorn::test
