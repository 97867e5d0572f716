// Undoing a match: a line matched to someone else's entry only lets go of it; a line whose own
// categorizing posted the entry takes the entry out of the books, and a transfer undone from its
// source frees both lines. Refusals (closed period, finalized reconciliation) change nothing.
#include <fmt/format.h>

#include "bank_matching/bank_fixture.h"

namespace velquorn::test {
namespace {

// The two accounts sit on different ledger accounts, 1010 and 1020, so a transfer between them
// shows on both sides and balance() can tell which side was left over.
class UnmatchTest : public BankTest {
 protected:
  void SetUp() override {
    BankTest::SetUp();
    checking = bank_account("Operating", "1010");
    savings = bank_account("Reserve", "1020");
  }
  // The reply is a bare number, the id of the journal entry that the categorizing posted. The
  // tests need it to look the entry up after it should be gone.
  std::int64_t categorize(std::int64_t id, std::string_view account) {
    return ok("categorize_bank_transaction",
              {{"request", {{"bank_transaction_id", id}, {"category_account_id", account_id(*db, account)}}}})
        .get<std::int64_t>();
  }
  // The reply is a pair: the id of the posted entry, then a flag that is true when a waiting line
  // on the other account was matched as well.
  json transfer(std::int64_t id, std::int64_t other) {
    return ok("categorize_bank_transfer", {{"request", {{"bank_transaction_id", id}, {"other_bank_account_id", other}}}});
  }
  json unmatch(std::int64_t id) { return ok("unmatch_bank_transaction", {{"transactionId", id}}); }
  std::int64_t checking = 0, savings = 0;
};

TEST_F(UnmatchTest, ACategorizedLineTakesItsEntryOutOfTheBooks) {
  const auto id = line(checking, "2024-06-10", -80.00, "ELECTRIC CO");
  const auto e = categorize(id, "6300");
  // Money out of 1010 is a debit to the category, so -80.00 on the bank line gives +80.00 here.
  EXPECT_DOUBLE_EQ(balance("6300"), 80.00);
  EXPECT_TRUE(unmatch(id).is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM journal_entries WHERE id = ?1", e), 0);
  EXPECT_DOUBLE_EQ(balance("6300"), 0);
  // The bank side is checked too: removing only half of the entry would leave -80.00 on 1010.
  EXPECT_DOUBLE_EQ(balance("1010"), 0);
  EXPECT_EQ(status_of(id), "unreconciled");
  EXPECT_FALSE(match_of(id).has_value());
  // Back to open, it can be categorized again.
  categorize(id, "6200");
  EXPECT_DOUBLE_EQ(balance("6200"), 80.00);
}

TEST_F(UnmatchTest, SomeoneElsesEntryStays) {
  // The entry is posted before the bank line exists, so the line can only be matched to it and is
  // not its origin.
  const auto e = entry("2024-06-10", "1010", "4000", 30.00, "Invoice payment");
  const auto id = line(checking, "2024-06-10", 30.00, "DEPOSIT");
  ok("match_bank_transaction", {{"transactionId", id}, {"journalEntryId", e}});
  ok("reconcile_bank_transaction", {{"transactionId", id}});
  unmatch(id);
  EXPECT_EQ(count("SELECT COUNT(*) FROM journal_entries WHERE id = ?1", e), 1);
  // Balances are debits less credits, so the 30.00 credited to 4000 reads as -30.00 and shows the
  // posting untouched.
  EXPECT_DOUBLE_EQ(balance("4000"), -30.00);
  EXPECT_EQ(status_of(id), "unreconciled");
  // The query answers 1 when the reconciling time was cleared, 0 when it was left behind.
  EXPECT_EQ(count("SELECT reconciled_at IS NULL FROM bank_transactions WHERE id = ?1", id), 1);
}

TEST_F(UnmatchTest, LinesWithoutAMatchReturnToOpen) {
  for (const char* status : {"reconciled", "excluded", "matched"}) {
    const auto id = line(checking, "2024-06-10", 5.00, "X", status);
    // The status alone would not show that the time is dealt with, so the line is stamped by hand.
    // No entry is linked, so unmatch has only the line itself to reset.
    exec_sql(*db, fmt::format("UPDATE bank_transactions SET reconciled_at = datetime('now') WHERE id = {}", id));
    unmatch(id);
    EXPECT_EQ(status_of(id), "unreconciled") << status;
  }
  EXPECT_EQ(refused("unmatch_bank_transaction", {{"transactionId", 31337}}),
            "Not found: Bank transaction 31337 not found");
}

TEST_F(UnmatchTest, ATransferFromEachSide) {
  struct Case {
    bool from_source;
    std::string source_after, far_after;
    bool entry_stays;
  };
  // The source line's categorizing posted the entry, so undoing it there deletes the entry and
  // opens both lines. The far line was only matched to it, so undoing that one leaves the entry
  // and the source line's reconciled status alone.
  for (const Case& c : {Case{true, "unreconciled", "unreconciled", false}, Case{false, "reconciled", "unreconciled", true}}) {
    SCOPED_TRACE(c.from_source ? "from the source line" : "from the far line");
    const auto out = line(checking, "2024-06-10", -500.00, "TRANSFER OUT");
    const auto in = line(savings, "2024-06-11", 500.00, "TRANSFER IN");
    const auto reply = transfer(out, savings);
    // The reply is compared with an array built from its own first element, which pins the shape
    // to exactly two elements with true as the second, whatever id was given.
    ASSERT_EQ(reply, json::array({reply[0], true}));
    const auto e = reply[0].get<std::int64_t>();
    unmatch(c.from_source ? out : in);
    EXPECT_EQ(status_of(out), c.source_after);
    EXPECT_EQ(status_of(in), c.far_after);
    EXPECT_EQ(count("SELECT COUNT(*) FROM journal_entries WHERE id = ?1", e), c.entry_stays ? 1 : 0);
    // After the far-side case the source line still holds its entry. Without this the entry would
    // stay posted and the zero balances below would fail.
    if (c.entry_stays) unmatch(out);  // leaves both open for the next case
  }
  EXPECT_DOUBLE_EQ(balance("1010"), 0);
  EXPECT_DOUBLE_EQ(balance("1020"), 0);
}

TEST_F(UnmatchTest, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    std::string expected;
  };
  // The closed period comes last: once closed, no transfer can be posted in it for another case.
  for (const Case& c : {Case{"finalized reconciliation",
                             "Validation error: This can't be removed: a categorized bank line cleared the bank in "
                             "a finalized reconciliation, and removing it would change that reconciliation."},
                        Case{"closed period", "removing a categorized bank line dated 2024-05-20 is not allowed"}}) {
    SCOPED_TRACE(c.name);
    const auto out = line(checking, "2024-05-20", -200.00, "TO RESERVE");
    const auto in = line(savings, "2024-05-20", 200.00, "FROM OPERATING");
    const auto e = transfer(out, savings)[0].get<std::int64_t>();
    // The name is a const char*, so a plain == would compare addresses. Going through string_view
    // compares the text.
    if (std::string_view(c.name) == "closed period") {
      close_books("2024-05-31");
    } else {
      // Only the checking side is reconciled. That is enough to refuse, since undoing the source
      // line would delete the entry both sides share.
      finalize_reconciliation(checking, e);
    }
    // The undo starts from the source line, the direction that would otherwise remove the entry
    // and free both lines.
    const auto text = refused("unmatch_bank_transaction", {{"transactionId", out}});
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    EXPECT_EQ(status_of(out), "reconciled");
    EXPECT_EQ(status_of(in), "reconciled");
    // Both links are checked as well as both statuses, so an undo that stopped halfway would show
    // on one of the two lines.
    EXPECT_EQ(match_of(out), e);
    EXPECT_EQ(match_of(in), e);
    EXPECT_EQ(count("SELECT COUNT(*) FROM journal_entries WHERE id = ?1", e), 1);
  }
}

}  // namespace
}  // namespace velquorn::test
