// Proposing entries for a bank line (scores, reasons, the window, the order) and linking a line
// to an entry; a line still holding the entry its categorizing posted must be unmatched first.
#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "bank_matching/bank_fixture.h"

namespace velquorn::test {
namespace {

// Sends the matching commands to a test database and checks both the replies and the state they
// leave on the bank lines. SetUp opens one bank account on ledger account 1010. Each test then
// adds bank lines with line() and ledger entries with entry(), and asks for proposals through
// matches(). Lines and entries have to exist before the question is asked, since the tests compare
// the returned ids with theirs.
class MatchTest : public BankTest {
 protected:
  void SetUp() override {
    BankTest::SetUp();
    checking = bank_account("Operating", "1010");
  }
  json matches(std::int64_t line_id) { return ok("find_transaction_matches", {{"transactionId", line_id}}); }
  std::int64_t checking = 0;
};

TEST_F(MatchTest, ScoresAndReasons) {
  struct Case {
    const char* name;
    double line_amount;
    const char* line_description;
    // The bank line is dated 2024-06-10 in each case, so this date alone sets the distance:
    // 2024-06-03 is seven days away, 2024-06-02 eight.
    const char* entry_date;
    double entry_amount;  // debited to the bank's ledger account when positive
    std::optional<std::string> entry_description;
    double score;  // 0: not proposed
    std::vector<std::string> reasons;
  };
  // The expected scores add up from parts: exact amount 0.5, similar amount 0.2, same date 0.3,
  // close date 0.1, description 0.2. So "all three" gives 0.5 + 0.3 + 0.2 = 1.0, and 97.00 against
  // 100.00 a day apart gives 0.2 + 0.1 = 0.3. A close date alone stays at 0.1, which is too little
  // to be proposed, while 0.3 is enough.
  const std::vector<Case> cases = {
      {"exact, same day", 100.00, "DEPOSIT", "2024-06-10", 100.00, "Unrelated", 0.8,
       {"Exact amount match", "Same date"}},
      {"one cent is only similar", 100.00, "DEPOSIT", "2024-06-10", 100.01, "Unrelated", 0.5,
       {"Similar amount (within 5%)", "Same date"}},
      // 10.01 - 10.00 is a hair under 0.01 in doubles.
      {"one cent is only similar, small amounts", 10.00, "DEPOSIT", "2024-06-10", 10.01, "Unrelated", 0.5,
       {"Similar amount (within 5%)", "Same date"}},
      {"all three", -25.00, "CARD PURCHASE CITY HARDWARE 123", "2024-06-10", -25.00, "City Hardware", 1.0,
       {"Exact amount match", "Same date", "Description match"}},
      {"description the other way", -25.00, "CITY", "2024-06-12", -25.00, "Payment to City Hardware", 0.8,
       {"Exact amount match", "Close date", "Description match"}},
      {"seven days away", 100.00, "DEPOSIT", "2024-06-03", 100.00, "x", 0.6, {"Exact amount match", "Close date"}},
      {"eight days away", 100.00, "DEPOSIT", "2024-06-02", 100.00, "x", 0, {}},
      {"only a close date", 100.00, "DEPOSIT", "2024-06-11", 50.00, "x", 0, {}},
      {"only the same date", 100.00, "DEPOSIT", "2024-06-10", 50.00, "x", 0.3, {"Same date"}},
      {"no description never matches it", 100.00, "DEPOSIT", "2024-06-10", 50.00, std::nullopt, 0.3, {"Same date"}},
      {"an empty description always does", 100.00, "DEPOSIT", "2024-06-11", 50.00, "", 0.3,
       {"Close date", "Description match"}},
      {"similar and close", 100.00, "DEPOSIT", "2024-06-11", 97.00, "x", 0.3,
       {"Similar amount (within 5%)", "Close date"}},
      // A withdrawal is compared with credits: an entry that only debits the bank is no candidate.
      {"wrong side", -100.00, "CHECK", "2024-06-10", 100.00, "CHECK", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database, so each starts by clearing it; a leftover entry would be
    // proposed too and break the count of one below.
    exec_sql(*db, "DELETE FROM bank_transactions");
    exec_sql(*db, "DELETE FROM journal_entries");
    // The entries were deleted by SQL, so the balances are set by hand to agree with a ledger that
    // has none.
    exec_sql(*db, "UPDATE accounts SET current_balance = 0");
    rebalance_after_hand_edits(*db);
    const auto id = line(checking, "2024-06-10", c.line_amount, c.line_description);
    // The entry's sign follows the line's: a -25.00 line needs an entry of -25.00, which credits
    // 1010.
    const auto e = entry(c.entry_date, "1010", "4000", c.entry_amount, c.entry_description);
    const auto found = matches(id);
    // An unfit entry has to be missing from the reply, not listed with a low score. The checks
    // below index found[0], hence the continue.
    if (c.score == 0) {
      EXPECT_EQ(found, json::array());
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << found.dump();
    EXPECT_EQ(found[0]["bank_transaction_id"], id);
    EXPECT_EQ(found[0]["journal_entry_id"], e);
    // The score is a sum of fractions in doubles, so it is compared with a small tolerance.
    EXPECT_DOUBLE_EQ(found[0]["confidence_score"].get<double>(), c.score);
    EXPECT_EQ(found[0]["match_reasons"], json(c.reasons));
  }
}

TEST_F(MatchTest, BestTenFirstNearerDateAmongEqualScores) {
  const auto id = line(checking, "2024-06-10", 40.00, "DEPOSIT");
  // Eleven entries with the same score 0.6 (exact amount, close date), one to six days away.
  std::vector<std::int64_t> by_distance;
  // The distances are shuffled so that creation order cannot pass for order by date.
  for (int days : {6, 1, 5, 2, 4, 3, 6, 5, 4, 3, 2}) {
    by_distance.push_back(entry(fmt::format("2024-06-{:02d}", 10 + days), "1010", "4000", 40.00, "x"));
  }
  // Same date, same amount and same description make 1.0. It is created last, so only its score
  // can bring it to the front.
  const auto best = entry("2024-06-10", "1010", "4000", 40.00, "DEPOSIT");
  const auto found = matches(id);
  ASSERT_EQ(found.size(), 10u);
  EXPECT_EQ(found[0]["journal_entry_id"], best);
  std::vector<int> distances;
  // Starts at 1 because found[0] is the full-score entry checked above.
  for (std::size_t i = 1; i < found.size(); ++i) {
    EXPECT_DOUBLE_EQ(found[i]["confidence_score"].get<double>(), 0.6);
    const auto date = query_text(*db, "SELECT entry_date FROM journal_entries WHERE id = ?1",
                                 found[i]["journal_entry_id"].get<std::int64_t>());
    // Characters from index 8 are the day of the month: "2024-06-15" gives 15, less 10 is 5 days.
    distances.push_back(std::stoi(date->substr(8)) - 10);
  }
  // Twelve candidates compete for ten places: the best one, then those at 1, 2, 2, 3, 3, 4, 4, 5
  // and 5 days.
  EXPECT_TRUE(std::is_sorted(distances.begin(), distances.end())) << json(distances).dump();
  EXPECT_EQ(distances.back(), 5);  // one of the two six-day entries fell off the end
}

TEST_F(MatchTest, EntriesAlreadyMatchedInThisAccountAreLeftOut) {
  const auto savings = bank_account("Reserve", "1020");
  const auto id = line(checking, "2024-06-10", 60.00, "DEPOSIT");
  const auto other = line(checking, "2024-06-10", 60.00, "DEPOSIT");
  const auto far = line(savings, "2024-06-10", 60.00, "DEPOSIT");
  const auto mine = entry("2024-06-10", "1010", "4000", 60.00);
  const auto taken_here = entry("2024-06-10", "1010", "4000", 60.00);
  // Linked below to a line of the savings account. Only links from the asking line's own bank
  // account take an entry out of the proposals.
  const auto taken_elsewhere = entry("2024-06-10", "1010", "4000", 60.00);
  ok("match_bank_transaction", {{"transactionId", id}, {"journalEntryId", mine}});
  ok("match_bank_transaction", {{"transactionId", other}, {"journalEntryId", taken_here}});
  ok("match_bank_transaction", {{"transactionId", far}, {"journalEntryId", taken_elsewhere}});
  std::vector<std::int64_t> proposed;
  for (const auto& m : matches(id)) proposed.push_back(m["journal_entry_id"].get<std::int64_t>());
  // The line's own match is left out as well as the one held by its neighbour.
  EXPECT_EQ(proposed, std::vector<std::int64_t>{taken_elsewhere});
}

TEST_F(MatchTest, ErrorsAndUnreadableDates) {
  EXPECT_EQ(refused("find_transaction_matches", {{"transactionId", 404}}), "Not found: Bank transaction 404 not found");
  const auto odd = line(checking, "03/05/2024", 10.00, "DEPOSIT");
  // Same amount, on a day the odd date could be read as, so an empty reply shows that the date was
  // not guessed at.
  entry("2024-03-05", "1010", "4000", 10.00);
  EXPECT_EQ(matches(odd), json::array());
}

TEST_F(MatchTest, MatchingLinksAnyStatusAndNeedsARealEntry) {
  const auto e = entry("2024-06-10", "1010", "4000", 10.00);
  // All three lines are linked to the same entry, so an entry may be held by more than one line.
  for (const char* status : {"unreconciled", "reconciled", "excluded"}) {
    const auto id = line(checking, "2024-06-10", 10.00, "DEPOSIT", status);
    EXPECT_TRUE(ok("match_bank_transaction", {{"transactionId", id}, {"journalEntryId", e}}).is_null());
    EXPECT_EQ(status_of(id), "matched");
    EXPECT_EQ(match_of(id), e);
  }
  const auto id = line(checking, "2024-06-10", 10.00, "DEPOSIT");
  EXPECT_EQ(refused("match_bank_transaction", {{"transactionId", id}, {"journalEntryId", 999}}),
            "Not found: Journal entry 999 not found");
  // A refused match leaves the line as it was.
  EXPECT_EQ(status_of(id), "unreconciled");
  // An unknown line, unlike an unknown entry, is no error: the reply is null as after a real
  // match.
  EXPECT_TRUE(ok("match_bank_transaction", {{"transactionId", 12345}, {"journalEntryId", e}}).is_null());
}

TEST_F(MatchTest, ALineHoldingItsOwnCategorizedEntryMustBeUnmatchedFirst) {
  const auto e = entry("2024-06-10", "1010", "4000", 10.00);
  const auto id = line(checking, "2024-06-10", 10.00, "DEPOSIT");
  // Categorizing posts a new entry, returns its id and links the line to it.
  const auto own = ok("categorize_bank_transaction",
                      {{"request", {{"bank_transaction_id", id}, {"category_account_id", account_id(*db, "4000")}}}})
                       .get<std::int64_t>();
  // Set aside, the line still holds its entry; matching it elsewhere would orphan that entry.
  ok("exclude_bank_transaction", {{"transactionId", id}});
  const auto text = refused("match_bank_transaction", {{"transactionId", id}, {"journalEntryId", e}});
  EXPECT_NE(text.find("unmatch it first"), std::string::npos) << text;
  // The refusal changes neither the link nor the status.
  EXPECT_EQ(match_of(id), own);
  EXPECT_EQ(status_of(id), "excluded");

  // Unmatching lets go of the line's own entry, after which the same match request goes through.
  ok("unmatch_bank_transaction", {{"transactionId", id}});
  ok("match_bank_transaction", {{"transactionId", id}, {"journalEntryId", e}});
  EXPECT_EQ(match_of(id), e);
}

}  // namespace
}  // namespace velquorn::test
