// The one-line edits (payee, category, exclude, confirm) and an account's summary by status.
#include "bank_matching/bank_fixture.h"

namespace velquorn::test {
namespace {

class LineEditsTest : public BankTest {
 protected:
  void SetUp() override {
    BankTest::SetUp();
    checking = bank_account("Operating", "1010");
  }
  // The raw version of the row; tests compare it before and after an edit, not with a fixed
  // number.
  std::int64_t version(std::int64_t id) { return count("SELECT row_version FROM bank_transactions WHERE id = ?1", id); }
  std::int64_t checking = 0;
};

// The cases run in order on one line, so the outcome is cumulative: it is excluded first and
// confirmed afterwards, which is why it ends as "reconciled".
TEST_F(LineEditsTest, EveryEditRaisesTheRowVersionAndKeepsTheTextAsSent) {
  const auto id = line(checking, "2024-06-10", 10.00, "DEPOSIT");
  struct Case {
    const char* command;
    json args;
  };
  const std::vector<Case> cases = {
      {"update_transaction_payee", {{"payee", "  Acme  "}}},
      {"update_transaction_payee", {{"payee", "  Acme  "}}},  // the same value still counts
      {"update_transaction_category", {{"category", ""}}},
      {"exclude_bank_transaction", json::object()},
      {"reconcile_bank_transaction", json::object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Read anew for each case, so each command must add exactly 1 whatever the ones before it did.
    const auto before = version(id);
    json args = c.args;
    args["transactionId"] = id;
    EXPECT_TRUE(ok(c.command, args).is_null());
    EXPECT_EQ(version(id), before + 1);
  }
  // The spaces around the payee and the empty category must come back unchanged; neither is
  // trimmed or turned into NULL.
  EXPECT_EQ(query_text(*db, "SELECT payee FROM bank_transactions WHERE id = ?1", id), "  Acme  ");
  EXPECT_EQ(query_text(*db, "SELECT category FROM bank_transactions WHERE id = ?1", id), "");
  EXPECT_EQ(status_of(id), "reconciled");

  // An id without a line is no failure and changes nothing.
  for (const auto& c : cases) {
    json args = c.args;
    args["transactionId"] = 9999;
    EXPECT_TRUE(ok(c.command, args).is_null()) << c.command;
  }
  // Still the one line from the start: the edits sent to id 9999 did not create a row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_transactions"), 1);
}

// Excluding and confirming change the status only; the link to the entry has to survive both, in
// that order.
TEST_F(LineEditsTest, StatusChangesKeepTheMatch) {
  const auto e = entry("2024-06-10", "1010", "4000", 25.00, "Sale");
  const auto id = line(checking, "2024-06-10", 25.00, "DEPOSIT");
  ok("match_bank_transaction", {{"transactionId", id}, {"journalEntryId", e}});
  ok("exclude_bank_transaction", {{"transactionId", id}});
  EXPECT_EQ(status_of(id), "excluded");
  EXPECT_EQ(match_of(id), e);
  ok("reconcile_bank_transaction", {{"transactionId", id}});
  EXPECT_EQ(status_of(id), "reconciled");
  EXPECT_EQ(match_of(id), e);

  // Confirming again moves the reconciled time.
  exec_sql(*db, "UPDATE bank_transactions SET reconciled_at = '2000-01-01 00:00:00'");
  // The time was set far back first, because two confirmations in quick succession could carry the
  // same time and a missing update would go unnoticed.
  ok("reconcile_bank_transaction", {{"transactionId", id}});
  EXPECT_NE(query_text(*db, "SELECT reconciled_at FROM bank_transactions WHERE id = ?1", id), "2000-01-01 00:00:00");
}

// The amount covers unreconciled lines only, with their signs: 100 + 50 - 30 = 120. The four
// status counts make 6 while the total is 7, the difference being the line marked "Matched". The
// line on the other account must not appear in any figure.
TEST_F(LineEditsTest, SummaryCountsByExactStatusText) {
  const auto other = bank_account("Reserve", "1020");
  line(checking, "2024-06-01", 100, "A");
  line(checking, "2024-06-02", 50, "B");
  line(checking, "2024-06-03", -30, "C");
  line(checking, "2024-06-04", 500, "D", "matched");
  line(checking, "2024-06-05", -20, "E", "excluded");
  line(checking, "2024-06-06", 7, "F", "reconciled");
  line(checking, "2024-06-07", 9, "G", "Matched");  // counts in the total only
  line(other, "2024-06-01", 1000, "elsewhere");
  EXPECT_EQ(ok("get_reconciliation_summary", {{"bankAccountId", checking}}),
            json::parse(R"({"total":7,"unreconciled":3,"matched":1,"reconciled":1,"excluded":1,)"
                        R"("unreconciled_amount":120.0})"));
  // An account id that does not exist gives a summary of zeros, not a refusal.
  EXPECT_EQ(ok("get_reconciliation_summary", {{"bankAccountId", 4242}}),
            json::parse(R"({"total":0,"unreconciled":0,"matched":0,"reconciled":0,"excluded":0,)"
                        R"("unreconciled_amount":0.0})"));
}

}  // namespace
}  // namespace velquorn::test
