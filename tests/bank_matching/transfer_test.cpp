// Recording a line as a transfer between two of the company's bank accounts: the entry, its
// description, and the search for the other account's line that shows the same money.
#include <vector>

#include "bank_matching/bank_fixture.h"

namespace velquorn::test {
namespace {

// Records bank lines as transfers and checks both sides of the result: the entry that is posted
// and the line in the other account that may be settled with it. SetUp opens the two accounts, on
// ledger accounts 1010 and 1020. transfer() only builds the arguments, so the same helper serves
// requests that succeed and requests that are refused. A successful reply is a pair: the id of the
// entry, and whether a counterpart was found.
class TransferTest : public BankTest {
 protected:
  void SetUp() override {
    BankTest::SetUp();
    checking = bank_account("Operating", "1010");
    savings = bank_account("Savings", "1020");
  }
  json transfer(std::int64_t id, std::int64_t other, json extra = json::object()) {
    json r = {{"bank_transaction_id", id}, {"other_bank_account_id", other}};
    r.update(extra);
    return {{"request", r}};
  }
  std::int64_t checking = 0, savings = 0;
};

TEST_F(TransferTest, PostsBetweenTheTwoLedgerAccounts) {
  struct Case {
    double amount;
    json extra;
    std::string description;
    std::string lines;
  };
  // The sign of the line decides the direction: -500.00 credits 1010 and debits 1020 and reads
  // "to", while 250.00 does the reverse and reads "from". A memo is trimmed before it is added in
  // brackets, and a blank one adds nothing.
  const std::vector<Case> cases = {
      {-500.00, json::object(), "Transfer to Savings", "1010:0.00:500.00 1020:500.00:0.00"},
      {250.00, json::object(), "Transfer from Savings", "1010:250.00:0.00 1020:0.00:250.00"},
      {-500.00, {{"memo", " rent float "}}, "Transfer to Savings (rent float)", "1010:0.00:500.00 1020:500.00:0.00"},
      {-10.00, {{"memo", "   "}}, "Transfer to Savings", "1010:0.00:10.00 1020:10.00:0.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    const auto id = line(checking, "2024-06-10", c.amount, "XFER");
    const auto reply = ok("categorize_bank_transfer", transfer(id, savings, c.extra));
    ASSERT_TRUE(reply.is_array() && reply.size() == 2) << reply.dump();
    EXPECT_EQ(reply[1], false);  // nothing waits in savings
    const auto e = reply[0].get<std::int64_t>();
    EXPECT_EQ(description_of(e), c.description);
    EXPECT_EQ(lines_of(e), c.lines);
    EXPECT_EQ(status_of(id), "reconciled");
    EXPECT_EQ(match_of(id), e);
    // Money moved between the company's own accounts has no customer or vendor.
    EXPECT_EQ(count("SELECT customer_id IS NULL AND vendor_id IS NULL FROM journal_entries WHERE id = ?1", e), 1);
  }
}

TEST_F(TransferTest, FindsTheCounterpart) {
  struct Candidate {
    const char* date;
    double amount;
    const char* status;
  };
  struct Case {
    const char* name;
    std::vector<Candidate> candidates;
    int expected;  // index of the candidate that is matched, -1 for none
  };
  // The window includes the seventh day on either side. In "nearest date wins", 15 June is five
  // days away and 7 June three, so index 1 is taken. In the last case both are two days away, so
  // the line created first wins.
  const std::vector<Case> cases = {
      {"seven days earlier", {{"2024-06-03", 500.00, "unreconciled"}}, 0},
      {"seven days later", {{"2024-06-17", 500.00, "unreconciled"}}, 0},
      {"eight days away", {{"2024-06-18", 500.00, "unreconciled"}}, -1},
      {"within half a cent", {{"2024-06-10", 500.004, "unreconciled"}}, 0},
      {"a cent off", {{"2024-06-10", 500.01, "unreconciled"}}, -1},
      {"the same sign", {{"2024-06-10", -500.00, "unreconciled"}}, -1},
      {"already matched", {{"2024-06-10", 500.00, "matched"}}, -1},
      {"excluded", {{"2024-06-10", 500.00, "excluded"}}, -1},
      {"nearest date wins", {{"2024-06-15", 500.00, "unreconciled"}, {"2024-06-07", 500.00, "unreconciled"}}, 1},
      {"then the lowest id", {{"2024-06-12", 500.00, "unreconciled"}, {"2024-06-08", 500.00, "unreconciled"}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = line(checking, "2024-06-10", -500.00, "TO SAVINGS");
    std::vector<std::int64_t> ids;
    // Created in the order of the table, so an index in `ids` is the same candidate as in
    // `candidates`, and a lower index also means a lower id.
    for (const auto& k : c.candidates) ids.push_back(line(savings, k.date, k.amount, "FROM CHECKING", k.status));
    const auto reply = ok("categorize_bank_transfer", transfer(id, savings));
    EXPECT_EQ(reply[1], c.expected >= 0);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      // The cast keeps the comparison signed, because an expected value of -1 has to differ from
      // every index.
      if (static_cast<int>(i) == c.expected) {
        EXPECT_EQ(status_of(ids[i]), "reconciled");
        // The two lines share one entry. Posting a second one for the counterpart would record the
        // same money twice.
        EXPECT_EQ(match_of(ids[i]), reply[0].get<std::int64_t>());
      } else {
        // Candidates that were not chosen keep the status they were created with.
        EXPECT_EQ(status_of(ids[i]), c.candidates[i].status);
      }
    }
    // Settle the leftovers so the next case starts with an empty savings account.
    exec_sql(*db, "UPDATE bank_transactions SET reconciliation_status = 'excluded' WHERE reconciliation_status = 'unreconciled'");
  }
}

TEST_F(TransferTest, Refusals) {
  const auto id = line(checking, "2024-06-10", -40.00, "X");
  // Less than half a cent counts as no amount at all, although it is not exactly zero.
  const auto zero = line(checking, "2024-06-10", 0.004, "Y");
  // An excluded line is refused just like one that is already reconciled.
  const auto done = line(checking, "2024-06-10", -40.00, "Z", "excluded");
  EXPECT_EQ(refused("categorize_bank_transfer", transfer(id, checking)),
            "Validation error: A transfer needs a different account on the other side.");
  EXPECT_EQ(refused("categorize_bank_transfer", transfer(id, 8080)), "Not found: bank account 8080 not found");
  EXPECT_EQ(refused("categorize_bank_transfer", transfer(zero, savings)),
            "Validation error: This transaction has no amount to transfer.");
  EXPECT_EQ(refused("categorize_bank_transfer", transfer(done, savings)),
            "Validation error: This transaction has already been reconciled or excluded.");
  EXPECT_EQ(refused("categorize_bank_transfer", transfer(555, savings)), "Not found: bank transaction 555 not found");
  // Each refusal has to come before anything is posted, so the ledger is still empty after all
  // five.
  EXPECT_EQ(count("SELECT COUNT(*) FROM journal_entries"), 0);
  // The line in the first two refusals is still open and could be transferred later.
  EXPECT_EQ(status_of(id), "unreconciled");
}

}  // namespace
}  // namespace velquorn::test
