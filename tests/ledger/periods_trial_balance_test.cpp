// Closing and reopening the books, with their audit entries, and the ledger's trial balance.
#include <gtest/gtest.h>

#include "common/json.h"
#include "ledger/ledger_fixture.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::test {
namespace {

// Moves the close date through the ledger service and reads the result back two ways: as the
// current setting and as the audit_log rows it left. PeriodsTest supplies the audit reader, and
// its tests compare old and new JSON values, so a refused or repeated change must leave the log as
// it was. The trial balance tests post entries dated on both sides of a cut-off, then check the
// netted rows, the totals and their JSON form. LedgerTest supplies the database and the helpers
// that build and post entries.
class PeriodsTest : public LedgerTest {
 protected:
  // The old and new values of the closed-period audit entries, oldest first.
  std::vector<std::pair<json, json>> period_audit() {
    std::vector<std::pair<json, json>> out;
    auto c = db->lock();
    auto st = c.prepare(
        "SELECT old_values, new_values FROM audit_log WHERE table_name = 'company_settings' "
        "AND record_id = 1 AND action = 'UPDATE' ORDER BY id");
    // A statement that fails to prepare gives an empty list, so callers assert the size before
    // they index into it.
    if (!st) return out;
    while (*st->step()) out.emplace_back(json::parse(*st->get_text(0)), json::parse(*st->get_text(1)));
    return out;
  }
};

TEST_F(PeriodsTest, ClosingOnlyMovesForwardAndEveryChangeIsLogged) {
  ASSERT_TRUE(ledger_service::close_books_through(*db, "2024-03-31"));
  EXPECT_EQ(ledger_service::fetch_period_closed_through(*db), "2024-03-31");

  // 2024-02-29 is a real leap day, so this refusal comes from the order of the two dates and not
  // from the date check.
  auto back = ledger_service::close_books_through(*db, "2024-02-29");
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error().to_string(),
            "Validation error: The books are already closed through 2024-03-31. To move the close date "
            "back to 2024-02-29, reopen the period instead \u2014 that is a deliberate, logged action.");
  // Closing again through the date already closed through is taken and changes nothing, so it
  // is no history.
  ASSERT_TRUE(ledger_service::close_books_through(*db, "2024-03-31"));
  // One row so far, from the first close: neither the refused move back nor the repeated date
  // added one.
  EXPECT_EQ(period_audit().size(), 1u);
  ASSERT_TRUE(ledger_service::close_books_through(*db, "2024-06-30"));

  const auto log = period_audit();
  ASSERT_EQ(log.size(), 2u);
  // The whole JSON text is compared, so the audit values may hold this one key and no other
  // setting. An unset close date must appear as null, and each row's old value is the new value of
  // the row before.
  EXPECT_EQ(log[0].first.dump(), R"({"period_closed_through":null})");
  EXPECT_EQ(log[0].second.dump(), R"({"period_closed_through":"2024-03-31"})");
  EXPECT_EQ(log[1].first.dump(), R"({"period_closed_through":"2024-03-31"})");
  EXPECT_EQ(log[1].second.dump(), R"({"period_closed_through":"2024-06-30"})");
}

TEST_F(PeriodsTest, ReopeningSetsAnyDateOrClears) {
  ASSERT_TRUE(ledger_service::close_books_through(*db, "2024-03-31"));
  ASSERT_TRUE(ledger_service::reopen_books_through(*db, std::string("2024-01-31")));
  EXPECT_EQ(ledger_service::fetch_period_closed_through(*db), "2024-01-31");
  // Unlike closing, reopening has no direction: this call moves the date forward, from 2024-01-31
  // to 2024-12-31.
  ASSERT_TRUE(ledger_service::reopen_books_through(*db, std::string("2024-12-31")));
  EXPECT_EQ(ledger_service::fetch_period_closed_through(*db), "2024-12-31");
  ASSERT_TRUE(ledger_service::reopen_books_through(*db, std::nullopt));
  EXPECT_FALSE(ledger_service::fetch_period_closed_through(*db));
  // 1990-01-01 lies before each date closed through above, so it posts as a new entry only because
  // the close date is really cleared.
  EXPECT_TRUE(ledger_service::post(*db, entry("X-1", "1990-01-01", {{"6200", 1, 0}, {"1000", 0, 1}}),
                                   ledger_service::kNewEntry));
  const auto log = period_audit();
  // One close and three reopens, each of which changed the date, make four rows. The last one
  // records the clearing.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[3].first.dump(), R"({"period_closed_through":"2024-12-31"})");
  EXPECT_EQ(log[3].second.dump(), R"({"period_closed_through":null})");
}

TEST_F(PeriodsTest, DatesAreCheckedWithTheirLabels) {
  struct Case {
    const char* date;
    const char* message;
  };
  // The message depends on how the text fails. Slashes get the format message, while 2024-3-31 has
  // its hyphens but a one-digit month and gets the valid-date message. 1899-12-31 is a real
  // calendar day and is still refused, so the accepted years have a lower limit.
  const Case cases[] = {
      {"", "cannot be empty"},
      {"   ", "cannot be empty"},
      {"2024/03/31", "must be in YYYY-MM-DD format"},
      {"2024-13-01", "must be a valid date in YYYY-MM-DD format"},
      {"2024-02-30", "must be a valid date in YYYY-MM-DD format"},
      {"2024-3-31", "must be a valid date in YYYY-MM-DD format"},
      {"1899-12-31", "must be a valid date in YYYY-MM-DD format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    auto close = ledger_service::close_books_through(*db, c.date);
    ASSERT_FALSE(close);
    EXPECT_EQ(close.error().to_string(), std::string("Validation error: Close-through date ") + c.message);
    auto reopen = ledger_service::reopen_books_through(*db, std::string(c.date));
    ASSERT_FALSE(reopen);
    // The message field is the bare text; to_string, used for the close above, puts the error kind
    // in front of it.
    EXPECT_EQ(reopen.error().message, std::string("Reopen-through date ") + c.message);
  }
  // Seven dates tried on two calls make fourteen refusals, and none may set a date or leave an
  // audit row.
  EXPECT_FALSE(ledger_service::fetch_period_closed_through(*db));
  EXPECT_TRUE(period_audit().empty());
}

class TrialBalanceTest : public LedgerTest {};

TEST_F(TrialBalanceTest, NetsEachAccountOnItsSideUpToTheDate) {
  post(entry("T-1", "2024-01-10", {{"1000", 500, 0}, {"4000", 0, 500}}));
  post(entry("T-2", "2024-01-20", {{"6200", 200, 0}, {"1000", 0, 200}}));
  post(entry("T-3", "2024-02-05", {{"1100", 300, 0}, {"4100", 0, 300}}));
  // T-4 and T-5 move 75 between 1010 and 1020 and back, which gives two accounts with activity and
  // a zero balance.
  post(entry("T-4", "2024-02-06", {{"1020", 75, 0}, {"1010", 0, 75}}));
  post(entry("T-5", "2024-02-07", {{"1010", 75, 0}, {"1020", 0, 75}}));
  post(entry("T-6", "2024-03-01", {{"6300", 40, 0}, {"1000", 0, 40}}));

  auto tb = ledger_service::trial_balance(*db, "2024-02-28");
  ASSERT_TRUE(tb) << tb.error().to_string();
  EXPECT_EQ(tb->as_of_date, "2024-02-28");
  std::map<std::string, std::pair<double, double>> rows;
  for (const auto& e : tb->entries) rows[e.account_number] = {e.debit_balance, e.credit_balance};
  EXPECT_EQ(rows["1000"], std::make_pair(300.0, 0.0));  // debits 500, credits 200; March is later
  EXPECT_EQ(rows["4000"], std::make_pair(0.0, 500.0));
  EXPECT_EQ(rows["4100"], std::make_pair(0.0, 300.0));
  EXPECT_EQ(rows["1010"], std::make_pair(0.0, 0.0));  // nets to zero, still listed
  EXPECT_EQ(rows["1020"], std::make_pair(0.0, 0.0));
  // Accounts with no posting by the date get no row: 6300 first moves on 2024-03-01 and 2000 is
  // not used at all.
  EXPECT_EQ(rows.count("6300"), 0u);
  EXPECT_EQ(rows.count("2000"), 0u);
  // Totals add the netted balances, not the raw postings. Debits are 300 for 1000, 200 for 6200
  // and 300 for 1100; the raw debits up to the date would be 1150.
  EXPECT_DOUBLE_EQ(tb->total_debits, 800);
  EXPECT_DOUBLE_EQ(tb->total_credits, 800);
  EXPECT_TRUE(tb->is_balanced);

  std::vector<std::string> order;
  for (const auto& e : tb->entries) order.push_back(e.account_number);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));

  json j = *tb;
  EXPECT_EQ(j.begin().key(), "as_of_date");
  // The 18 characters are exactly the opening brace, the quoted key and its colon, so this pins
  // account_number as the first field of a row.
  EXPECT_EQ(j["entries"][0].dump().substr(0, 18), R"({"account_number":)");
}

TEST_F(TrialBalanceTest, EmptyBooksAndHiddenAccounts) {
  auto empty = ledger_service::trial_balance(*db, "2024-12-31");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->entries.empty());
  EXPECT_TRUE(empty->is_balanced);
  EXPECT_EQ(empty->total_debits, 0);

  post(entry("H-1", "2024-01-10", {{"6400", 12.34, 0}, {"1000", 0, 12.34}}));
  // The account is hidden after it was posted to. Its balance must stay in the report, or the
  // 12.34 credit on 1000 would have no debit against it.
  exec("UPDATE accounts SET is_active = 0 WHERE account_number = '6400'");
  auto tb = ledger_service::trial_balance(*db, "2024-12-31");
  ASSERT_TRUE(tb);
  ASSERT_EQ(tb->entries.size(), 2u);
  // Rows come in account number order, so 1000 is at index 0 and 6400 at index 1.
  EXPECT_EQ(tb->entries[1].account_number, "6400");
  EXPECT_DOUBLE_EQ(tb->entries[1].debit_balance, 12.34);
}

}  // namespace
}  // namespace velquorn::test
