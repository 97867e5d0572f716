// Reading bank lines: one by id, and the listing's filters, order and pages.
#include <fmt/format.h>

#include "banking/banking_fixture.h"

namespace velquorn::test {
namespace {

// The five lines are chosen so that each filter has something to keep and something to leave out.
// l1 and l2 share a date to show the tie-break by id, l3 is zero, and l5 is the oldest line
// although it is added last. The statuses include a capitalised "Matched", an "open" and an empty
// text, which are stored as given.
class BankLinesTest : public BankingTest {
 protected:
  void SetUp() override {
    BankingTest::SetUp();
    a = bank_account("Operating");
    b = bank_account("Card", "2100");
    l1 = add_line(a, "2024-03-01", 100, "Deposit from client", "unreconciled");
    l2 = add_line(a, "2024-03-01", -50, "Coffee 100% arabica", "Matched", "Bean_Co");
    l3 = add_line(a, "2024-03-02", 0, "Zero line", "reconciled", std::nullopt, "quarterly FEE");
    l4 = add_line(a, "2024-03-03", -20.25, "Fuel", "open");
    l5 = add_line(b, "2024-02-28", -75, "Card purchase", "");
  }
  // The ids the listing answers for a filter, in its order.
  std::vector<std::int64_t> ids(json filter) {
    std::vector<std::int64_t> out;
    for (const auto& line : ok("get_bank_transactions", {{"filter", std::move(filter)}}))
      out.push_back(line["id"].get<std::int64_t>());
    return out;
  }
  std::int64_t a = 0, b = 0, l1 = 0, l2 = 0, l3 = 0, l4 = 0, l5 = 0;
};

// The amount bounds apply to the signed amount and include their ends: -50 to 0 keeps l2 at -50,
// l4 at -20.25 and l3 at 0, but drops l5 at -75. A sort direction or amount sign that is not an
// exact known word is ignored, not refused.
TEST_F(BankLinesTest, FiltersSelectAsTheyAreGiven) {
  using V = std::vector<std::int64_t>;
  struct Case {
    const char* what;
    json filter;
    V expected;
  };
  // Search text goes in as a pattern. Between "100" and "arabica" in "Coffee 100% arabica" stand
  // two characters, a percent sign and a space, so one underscore finds nothing and two find l2.
  // Pages count from 1: with two per page, page 2 skips l4 and l3. The far-off page would start at
  // about 4.6e18, past 32 bits but within 64.
  const Case cases[] = {
      {"empty: newest first, same date by id descending", json::object(), {l4, l3, l2, l1, l5}},
      {"one account", {{"bank_account_id", a}}, {l4, l3, l2, l1}},
      {"asc: oldest first, same date by id ascending", {{"sort_direction", "asc"}}, {l5, l1, l2, l3, l4}},
      {"ASC is not asc", {{"sort_direction", "ASC"}}, {l4, l3, l2, l1, l5}},
      {"ascending is not asc", {{"sort_direction", "ascending"}}, {l4, l3, l2, l1, l5}},
      {"both date bounds inclusive", {{"date_from", "2024-03-01"}, {"date_to", "2024-03-02"}}, {l3, l2, l1}},
      {"positive", {{"amount_sign", "positive"}}, {l1}},
      {"negative", {{"amount_sign", "negative"}}, {l4, l2, l5}},
      {"Positive adds nothing", {{"amount_sign", "Positive"}}, {l4, l3, l2, l1, l5}},
      {"both adds nothing", {{"amount_sign", "both"}}, {l4, l3, l2, l1, l5}},
      {"withdrawals up to 50 and zero lines", {{"min_amount", -50}, {"max_amount", 0}}, {l4, l3, l2}},
      {"status compared exactly", {{"reconciliation_status", "Matched"}}, {l2}},
      {"status in other case finds nothing", {{"reconciliation_status", "matched"}}, {}},
      {"empty status is a condition", {{"reconciliation_status", ""}}, {l5}},
      {"search in description, any ASCII case", {{"search", "fuel"}}, {l4}},
      {"search in payee, underscore is a wildcard", {{"search", "bean_co"}}, {l2}},
      {"search in memo", {{"search", "Quarterly"}}, {l3}},
      {"underscore in the search stands for one character", {{"search", "100_arabica"}}, {}},
      {"underscore in the search stands for one character", {{"search", "100__arabica"}}, {l2}},
      {"percent in the search acts as a wildcard", {{"search", "e%arabica"}}, {l2}},
      {"empty search matches all", {{"search", ""}, {"bank_account_id", b}}, {l5}},
      {"null counts as absent", {{"bank_account_id", nullptr}, {"search", nullptr}}, {l4, l3, l2, l1, l5}},
      {"page 2 of 2", {{"page", 2}, {"per_page", 2}}, {l2, l1}},
      {"page 0 is the first", {{"page", 0}, {"per_page", 2}}, {l4, l3}},
      {"page -3 is the first", {{"page", -3}, {"per_page", 2}}, {l4, l3}},
      {"per_page 0 is empty", {{"per_page", 0}}, {}},
      {"negative per_page is every line", {{"per_page", -1}}, {l4, l3, l2, l1, l5}},
      {"far-off page is empty", {{"page", 2147483647}, {"per_page", 2147483647}}, {}},
      {"unknown keys ignored", {{"colour", "blue"}}, {l4, l3, l2, l1, l5}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(c.filter), c.expected) << c.what;
}

TEST_F(BankLinesTest, DefaultPageHoldsAHundredLines) {
  // The modulo keeps the day between 01 and 28, so each date exists in January.
  for (int i = 0; i < 105; ++i) add_line(b, fmt::format("2023-01-{:02}", i % 28 + 1), 1, "Bulk");
  // Account b holds these 105 lines and l5, 106 in all: 100 on the first page and 6 on the second.
  EXPECT_EQ(ids({{"bank_account_id", b}}).size(), 100u);
  EXPECT_EQ(ids({{"bank_account_id", b}, {"page", 2}}).size(), 6u);
}

TEST_F(BankLinesTest, TotalsCountAndSumEveryLineTheFilterSelects) {
  // At 1.1 each the 105 lines come to 115.5, but 1.1 has no exact binary form. The totals below
  // are compared exactly, so rounding drift left in the sum would fail the test.
  for (int i = 0; i < 105; ++i) add_line(b, fmt::format("2023-01-{:02}", i % 28 + 1), 1.1, "Bulk");
  struct Case {
    const char* what;
    json filter;
    json totals;
  };
  // For every line, money in is 115.5 + 100 = 215.5 and money out is 50 + 20.25 + 75 = 145.25,
  // given as a positive figure. The zero line adds to the count alone: 105 + 5 = 110. Page and
  // page size do not narrow the totals, so account b still counts 106 lines with two per page.
  const Case cases[] = {
      {"every line", json::object(), {{"line_count", 110}, {"money_in", 215.5}, {"money_out", 145.25}}},
      {"one account, whatever the page",
       {{"bank_account_id", b}, {"page", 3}, {"per_page", 2}, {"sort_direction", "asc"}},
       {{"line_count", 106}, {"money_in", 115.5}, {"money_out", 75}}},
      {"the listing's own conditions",
       {{"bank_account_id", a}, {"amount_sign", "negative"}, {"date_from", "2024-03-01"}},
       {{"line_count", 2}, {"money_in", 0}, {"money_out", 70.25}}},
      {"nothing selected", {{"search", "no such line"}}, {{"line_count", 0}, {"money_in", 0}, {"money_out", 0}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ok("get_bank_transaction_totals", {{"filter", c.filter}}), c.totals) << c.what;
    // The count is of the lines the listing pages through.
    json all = c.filter;
    // A per_page of -1 lifts the limit of 100, and without the page the list starts at its first
    // line. Otherwise the case with page 3 would not list all 106 lines.
    all["per_page"] = -1;
    all.erase("page");
    EXPECT_EQ(ids(all).size(), c.totals["line_count"].get<std::size_t>()) << c.what;
  }
  // An account id given as text is refused, not read as an absent filter, which would sum all
  // accounts.
  refused("get_bank_transaction_totals", {{"filter", {{"bank_account_id", "two"}}}});
}

TEST_F(BankLinesTest, LinesReadWithTheirAccountAndEntry) {
  exec(fmt::format("INSERT INTO journal_entries (entry_number, entry_date, is_posted) VALUES "
                   "('JE-MATCH', '2024-03-01', 1)"));
  const auto entry = integer("SELECT id FROM journal_entries WHERE entry_number = 'JE-MATCH'");
  exec(fmt::format("INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount) "
                   "VALUES ({0}, {1}, 0)",
                   entry, account_id(*db, "1010")));
  rebalance_after_hand_edits(*db);  // the line went in without the posting core
  // The link is set by hand and the status is left as "Matched", so the line shows both how the
  // entry number is joined in and how the stored word is read.
  exec(fmt::format("UPDATE bank_transactions SET matched_journal_entry_id = {} WHERE id = {}", entry, l2));
  auto line = ok("get_bank_transaction", {{"id", l2}});
  EXPECT_EQ(line["bank_account_name"], "Operating");
  EXPECT_EQ(line["matched_entry_number"], "JE-MATCH");
  EXPECT_EQ(line["matched_journal_entry_id"], entry);
  EXPECT_EQ(line["reconciliation_status"], "matched");  // stored "Matched"
  EXPECT_EQ(line["amount"], -50.0);
  EXPECT_EQ(line["payee"], "Bean_Co");
  // A line without an entry must still be found, with null in both entry fields. A join that
  // demanded an entry would lose it.
  auto open = ok("get_bank_transaction", {{"id", l1}});
  EXPECT_TRUE(open["matched_entry_number"].is_null());
  EXPECT_TRUE(open["matched_journal_entry_id"].is_null());
  std::vector<std::string> keys;
  for (auto& [k, v] : open.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "id", "bank_account_id", "transaction_id", "transaction_date", "post_date",
                      "description", "original_description", "amount", "transaction_type",
                      "category", "check_number", "memo", "payee", "reconciliation_status",
                      "matched_journal_entry_id", "reconciled_at", "reconciled_by",
                      "import_batch_id", "created_at", "row_version", "bank_account_name",
                      "matched_entry_number"}));
  // Texts that name no other state read as open.
  EXPECT_EQ(ok("get_bank_transaction", {{"id", l4}})["reconciliation_status"], "unreconciled");
  EXPECT_EQ(ok("get_bank_transaction", {{"id", l5}})["reconciliation_status"], "unreconciled");
  EXPECT_EQ(ok("get_bank_transaction", {{"id", l3}})["reconciliation_status"], "reconciled");
}

TEST_F(BankLinesTest, UnreadableLinesAreRefused) {
  EXPECT_EQ(refused("get_bank_transaction", {{"id", 999}}),
            "Not found: Bank transaction 999 not found");
  // NULL is different from an empty text: "" reads as unreconciled, but NULL cannot be read at
  // all.
  exec(fmt::format("UPDATE bank_transactions SET reconciliation_status = NULL WHERE id = {}", l1));
  // A line that is there but cannot be read is that failure, not a missing line.
  EXPECT_TRUE(refused("get_bank_transaction", {{"id", l1}}).starts_with("Database error: "));
  // The listing gives no partial page: the row that cannot be read fails it.
  EXPECT_TRUE(refused("get_bank_transactions", {{"filter", json::object()}})
                  .starts_with("Database error: "));
  // The damaged line belongs to account a, so a listing limited to account b does not meet it and
  // still succeeds.
  EXPECT_EQ(ids({{"bank_account_id", b}}), std::vector<std::int64_t>{l5});
}

}  // namespace
}  // namespace velquorn::test
