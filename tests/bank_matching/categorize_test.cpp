// Categorizing a bank line into a new entry: its lines and sides, the split checks and their
// messages, the refusals that leave line and books alone, the description, and that one line
// can only be posted once even when two calls race.
#include <atomic>
#include <thread>
#include <vector>

#include "bank_matching/bank_fixture.h"
#include "db/database.h"
#include "services/banking/bank_categorize_service.h"

namespace velquorn::test {
namespace {

class CategorizeTest : public BankTest {
 protected:
  // The base has to run first, because bank_account needs the database it prepares.
  void SetUp() override {
    BankTest::SetUp();
    checking = bank_account("Operating", "1010");
  }
  json request(std::int64_t line_id, json extra = json::object()) {
    json r = {{"bank_transaction_id", line_id}};
    r.update(extra);
    return {{"request", r}};
  }
  std::int64_t checking = 0;
};

TEST_F(CategorizeTest, PostsTheLineAndSettlesIt) {
  struct Case {
    double amount;
    json extra;
    std::string lines;
  };
  const std::int64_t sales = account_id(*db, "4000");
  const std::int64_t rent = account_id(*db, "6200");
  const std::int64_t fees = account_id(*db, "6300");
  // Shares are measured against the size of the amount, not its sign: for -90.00 they are 100.00
  // and -10.00, which make 90.00. A negative share changes sides, and the entry still balances: in
  // the card fee case the debits are 100.00 + 20.00 and the credit is 120.00.
  const std::vector<Case> cases = {
      {100.00, {{"category_account_id", sales}}, "1010:100.00:0.00 4000:0.00:100.00"},
      {-42.10, {{"category_account_id", rent}}, "1010:0.00:42.10 6200:42.10:0.00"},
      // A card fee taken out of a deposit: the negative share goes to the other side.
      {100.00,
       {{"splits", json::array({{{"account_id", sales}, {"amount", 120.00}}, {{"account_id", fees}, {"amount", -20.00}}})}},
       "1010:100.00:0.00 4000:0.00:120.00 6300:20.00:0.00"},
      {-90.00,
       {{"splits", json::array({{{"account_id", rent}, {"amount", 100.00}}, {{"account_id", sales}, {"amount", -10.00}}})}},
       "1010:0.00:90.00 6200:100.00:0.00 4000:0.00:10.00"},
      // Three shares that add up exactly; a category id beside splits is ignored.
      {100.00,
       {{"category_account_id", rent},
        {"splits", json::array({{{"account_id", sales}, {"amount", 33.33}},
                                {{"account_id", sales}, {"amount", 33.33}},
                                {{"account_id", fees}, {"amount", 33.34}}})}},
       "1010:100.00:0.00 4000:0.00:33.33 4000:0.00:33.33 6300:0.00:33.34"},
      // Half a cent is a cent.
      {0.005, {{"category_account_id", sales}}, "1010:0.01:0.00 4000:0.00:0.01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    const auto id = line(checking, "2024-06-03", c.amount, "DEPOSIT");
    const auto entry_id = ok("categorize_bank_transaction", request(id, c.extra));
    // This has to be fatal, because the conversions below throw if the reply is not a number.
    ASSERT_TRUE(entry_id.is_number_integer());
    EXPECT_EQ(lines_of(entry_id.get<std::int64_t>()), c.lines);
    EXPECT_EQ(status_of(id), "reconciled");
    // An empty optional never equals an integer, so a line left without a match fails here as
    // well.
    EXPECT_EQ(match_of(id), entry_id.get<std::int64_t>());
    EXPECT_EQ(count("SELECT reconciled_at IS NOT NULL FROM bank_transactions WHERE id = ?1", id), 1);
  }
}

// Each case stores a line with the given amount and status, expects one exact message, and then
// checks that the line kept its status and has no match.
TEST_F(CategorizeTest, RefusalsLeaveLineAndBooksAsTheyWere) {
  const std::int64_t sales = account_id(*db, "4000");
  const std::int64_t fees = account_id(*db, "6300");
  const std::int64_t ledger = account_id(*db, "1010");
  const auto v = vendor("Acme");
  const auto cu = customer("Buyer", std::nullopt, std::nullopt);
  // Builds one share of a split; 0 serves as an account id that names no account.
  const auto split = [](std::int64_t account, double amount) {
    return json{{"account_id", account}, {"amount", amount}};
  };
  struct Case {
    double amount;
    std::string status;
    json extra;
    std::string message;
  };
  // The status is compared by its exact text, so "Unreconciled" is refused like a settled line.
  // Amounts are judged in whole cents: 0.004 rounds to nothing, three times 33.33 is 99.99 and
  // falls 0.01 short, and 50 + 50.01 is 0.01 over. The cases about a single split line have shares
  // that come to 100.00 in cents, so the sum cannot be what refuses them.
  const std::vector<Case> cases = {
      {10, "reconciled", {{"category_account_id", sales}},
       "Validation error: This transaction has already been reconciled or excluded."},
      {10, "excluded", {{"category_account_id", sales}},
       "Validation error: This transaction has already been reconciled or excluded."},
      {10, "Unreconciled", {{"category_account_id", sales}},
       "Validation error: This transaction has already been reconciled or excluded."},
      {10, "unreconciled", json::object(), "Validation error: Choose a category account."},
      {10, "unreconciled", {{"category_account_id", ledger}},
       "Validation error: The category has to be a different account from the bank account itself."},
      // Both parties are refused before any split is looked at.
      {10, "unreconciled", {{"customer_id", cu}, {"vendor_id", v}, {"splits", json::array({split(sales, 10)})}},
       "Validation error: Name either a customer or a vendor, not both."},
      {0.004, "unreconciled", {{"category_account_id", sales}},
       "Validation error: This transaction has no amount to categorize."},
      {10, "unreconciled", {{"category_account_id", sales}, {"vendor_id", 9999}},
       "Not found: Vendor 9999 not found"},
      {100, "unreconciled", {{"splits", json::array({split(sales, 100)})}},
       "Validation error: A split needs at least two lines."},
      {100, "unreconciled",
       {{"splits", json::array({split(sales, 33.33), split(sales, 33.33), split(fees, 33.33)})}},
       "Validation error: The split lines add up to 99.99, not the 100.00 of the whole \u2014 0.01 still to go."},
      {100, "unreconciled",
       {{"splits", json::array({split(sales, 50), split(fees, 50.01)})}},
       "Validation error: The split lines add up to 100.01, not the 100.00 of the whole \u2014 0.01 too much, "
       "with to go."},
      {100, "unreconciled", {{"splits", json::array({split(sales, 100), split(fees, 0.004)})}},
       "Validation error: Split line 2 needs an amount."},
      {100, "unreconciled", {{"splits", json::array({split(0, 50), split(fees, 50)})}},
       "Validation error: Split line 1 needs an account."},
      {100, "unreconciled", {{"splits", json::array({split(sales, 50), split(ledger, 50)})}},
       "Validation error: Split line 2 is the bank account itself; choose the account the money went to or "
       "came from."},
      {100, "unreconciled", {{"category_account_id", 424242}},
       "Not found: Account 424242 not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto id = line(checking, "2024-06-03", c.amount, "DEPOSIT", c.status);
    // The whole text is compared, including the prefix that tells a validation error from a
    // missing record.
    EXPECT_EQ(refused("categorize_bank_transaction", request(id, c.extra)), c.message);
    EXPECT_EQ(status_of(id), c.status);
    EXPECT_FALSE(match_of(id).has_value());
  }
  // One count covers every case above, since nothing in this test posts an entry by itself.
  EXPECT_EQ(count("SELECT COUNT(*) FROM journal_entries"), 0);
  // No line has the id 777: the database is fresh and the loop adds only a handful of rows.
  EXPECT_EQ(refused("categorize_bank_transaction", request(777, {{"category_account_id", sales}})),
            "Not found: bank transaction 777 not found");
}

// The bank line can still be stored after the close because the fixture writes it as a row. The
// entry would take the line's date, 2024-05-20, which lies in the period closed through
// 2024-05-31, so the refusal comes when posting is attempted.
TEST_F(CategorizeTest, TheClosedPeriodRefusesWithoutWriting) {
  close_books("2024-05-31");
  const auto id = line(checking, "2024-05-20", -15, "FEE");
  const auto text = refused("categorize_bank_transaction", request(id, {{"category_account_id", account_id(*db, "6300")}}));
  // Only the part naming the action and the date is checked; the text around it may change without
  // breaking the test.
  EXPECT_NE(text.find("a new journal entry dated 2024-05-20 is not allowed"), std::string::npos) << text;
  EXPECT_EQ(status_of(id), "unreconciled");
}

// The expected form is party, dash, bank line text, then the memo in parentheses. Payee and memo
// are trimmed, and one that is blank after trimming counts as absent. A customer's name takes
// precedence over a payee sent along with it, and an empty company name gives way to first and
// last name.
TEST_F(CategorizeTest, DescribesTheEntryFromPartyLineAndMemo) {
  const std::int64_t rent = account_id(*db, "6200");
  const auto acme = vendor("Acme Supply");
  const auto person = customer(std::string(""), std::string("Ada"), std::string("Lovelace"));
  const auto firm = customer(std::string("Widgets Inc"), std::string("Ada"), std::nullopt);
  struct Case {
    json extra;
    std::string description;
  };
  const std::vector<Case> cases = {
      {{{"payee", "   "}}, "ACH DEBIT"},
      {{{"memo", "rent"}}, "ACH DEBIT (rent)"},
      {{{"memo", "  "}}, "ACH DEBIT"},
      {{{"payee", " Acme "}, {"memo", " rent "}}, "Acme \u2014 ACH DEBIT (rent)"},
      {{{"vendor_id", acme}}, "Acme Supply \u2014 ACH DEBIT"},
      {{{"customer_id", person}, {"payee", "ignored"}}, "Ada Lovelace \u2014 ACH DEBIT"},
      {{{"customer_id", firm}}, "Widgets Inc \u2014 ACH DEBIT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    json extra = c.extra;
    // Every case needs a category to be posted at all; adding it here keeps the table to the
    // fields that shape the description.
    extra["category_account_id"] = rent;
    const auto id = line(checking, "2024-06-04", -50, "ACH DEBIT");
    const auto entry_id = ok("categorize_bank_transaction", request(id, extra)).get<std::int64_t>();
    EXPECT_EQ(description_of(entry_id), c.description);
    // Both lines of the entry, the bank's and the category's, must carry the entry's own
    // description, hence the 2. The parameter ?1 is used twice but bound once.
    EXPECT_EQ(count("SELECT COUNT(*) FROM journal_entry_lines WHERE journal_entry_id = ?1 AND description = "
                    "(SELECT description FROM journal_entries WHERE id = ?1)",
                    entry_id),
              2);
  }
  // The entry names its party; a split memo is added to that line only.
  const auto id = line(checking, "2024-06-05", -30, "CARD");
  const auto entry_id =
      ok("categorize_bank_transaction",
         request(id, {{"vendor_id", acme},
                      {"splits", json::array({{{"account_id", rent}, {"amount", 20}, {"memo", " fee "}},
                                              {{"account_id", rent}, {"amount", 10}}})}}))
          .get<std::int64_t>();
  EXPECT_EQ(count("SELECT vendor_id FROM journal_entries WHERE id = ?1", entry_id), acme);
  EXPECT_EQ(query_text(*db, "SELECT description FROM journal_entry_lines WHERE journal_entry_id = ?1 AND line_order = 2",
                       entry_id),
            "Acme Supply \u2014 CARD \u2014 fee");
  EXPECT_EQ(query_text(*db, "SELECT description FROM journal_entry_lines WHERE journal_entry_id = ?1 AND line_order = 3",
                       entry_id),
            "Acme Supply \u2014 CARD");
}

// A line that already has a match is not refused: the match moves to the new entry. The earlier
// entry is neither deleted nor replaced, which the last check confirms by its id.
TEST_F(CategorizeTest, AMatchedLineIsRepointedAndTheEarlierEntryStays) {
  const auto earlier = entry("2024-06-01", "1010", "4000", 75, "Deposit");
  const auto id = line(checking, "2024-06-01", 75, "DEPOSIT");
  // This command takes its arguments at the top level, unlike categorize_bank_transaction, which
  // expects them inside "request".
  ok("match_bank_transaction", {{"transactionId", id}, {"journalEntryId", earlier}});
  const auto entry_id =
      ok("categorize_bank_transaction", request(id, {{"category_account_id", account_id(*db, "4100")}}));
  EXPECT_EQ(match_of(id), entry_id.get<std::int64_t>());
  EXPECT_EQ(status_of(id), "reconciled");
  EXPECT_EQ(count("SELECT COUNT(*) FROM journal_entries WHERE id = ?1", earlier), 1);
}

// Calls the service directly, because the test needs to hold a transaction around the call. The
// service has to join the open transaction: if it committed by itself, the entry would survive the
// end of the scope and the checks below would fail.
TEST_F(CategorizeTest, InsideACallersTransactionTheCallerDecides) {
  const auto id = line(checking, "2024-06-03", 20, "DEPOSIT");
  models::CategorizeTransactionRequest r;
  r.bank_transaction_id = id;
  r.category_account_id = account_id(*db, "4000");
  {
    // The lock is taken before the transaction, so on leaving the scope the transaction is
    // destroyed first, while the lock is still held.
    auto c = db->lock();
    auto tx = db::Transaction::begin(c, "BEGIN");
    ASSERT_TRUE(tx.has_value());
    auto posted = bank_categorize_service::categorize_transaction(*db, r);
    ASSERT_TRUE(posted.has_value()) << posted.error().message;
    EXPECT_TRUE(c.in_transaction());  // no COMMIT of its own
    // The scope ends without commit: everything goes back.
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM journal_entries"), 0);
  EXPECT_EQ(status_of(id), "unreconciled");
}

// Four threads categorize the line and four record it as a transfer, so the two ways of settling
// it also compete with each other. Whichever call comes first settles the line, and the other
// seven must be turned down.
TEST_F(CategorizeTest, RacingCallsPostOneEntryForOneLine) {
  const auto id = line(checking, "2024-06-03", 20, "DEPOSIT");
  models::CategorizeTransactionRequest r;
  r.bank_transaction_id = id;
  r.category_account_id = account_id(*db, "4000");
  models::CategorizeTransferRequest t;
  t.bank_transaction_id = id;
  // The second account is created before any thread starts, so the threads do nothing but make the
  // competing calls.
  t.other_bank_account_id = bank_account("Savings", "1020");
  std::atomic<int> ready{0}, posted{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      // Each thread reports in and then waits until all eight have done so, which makes the calls
      // overlap as far as possible instead of running one after another as threads are created.
      ++ready;
      while (ready.load() < 8) std::this_thread::yield();
      const bool ok = i % 2 ? bank_categorize_service::categorize_transaction(*db, r).has_value()
                            : bank_categorize_service::categorize_transfer(*db, t).has_value();
      if (ok) ++posted;
    });
  }
  // Joining comes before the checks, so posted is final and no thread still uses the locals
  // captured by reference.
  for (auto& th : threads) th.join();
  // The first check counts calls that reported success, the second the entries stored. Both are
  // needed: a call could report a failure and still leave an entry behind.
  EXPECT_EQ(posted.load(), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'bank_transaction'"), 1);
}

}  // namespace
}  // namespace velquorn::test
