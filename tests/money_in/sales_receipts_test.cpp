/*
 * Sends sales receipts through the create, void, list and deposit commands and compares the
 * replies with what is left in the ledger, tax rows, stock, audit log and undeposited items. The
 * fixture seeds an active and a retired tax rate, a tracked and an untracked product, and finds
 * the income account. Requests start from a base receipt, with a test's own fields laid over it.
 * Ledger balances are signed: debits above zero, credits below. Balances build up within a test,
 * so later expectations include what earlier receipts posted and the order of steps matters.
 */
#include <fmt/format.h>

#include "money_in/money_in_fixture.h"
#include "services/catalog/stock_service.h"

namespace velquorn::test {
namespace {

class SalesReceiptTest : public MoneyInTest {
 protected:
  void SetUp() override {
    MoneyInTest::SetUp();
    // The jurisdiction goes in before the rate because the rate row stores its id. Each MAX(id) is
    // read straight after its own insert, while the new row is still the newest.
    exec("INSERT INTO tax_jurisdictions (name, state_code, tax_rate) VALUES ('Ohio', 'OH', 8.25)");
    jurisdiction = integer("SELECT MAX(id) FROM tax_jurisdictions");
    exec(fmt::format("INSERT INTO tax_rates (name, rate, is_active, jurisdiction_id) VALUES ('OH', 8.25, 1, {})",
                     jurisdiction));
    rate = integer("SELECT MAX(id) FROM tax_rates");
    // Differs from the first rate in being inactive and in having no jurisdiction.
    exec("INSERT INTO tax_rates (name, rate, is_active) VALUES ('Old', 5, 0)");
    retired_rate = integer("SELECT MAX(id) FROM tax_rates");
    exec("INSERT INTO products (sku, name, unit_price, track_inventory, quantity_on_hand) VALUES ('W1', 'Widget', 5, 1, 0)");
    widget = integer("SELECT MAX(id) FROM products");
    // The widget is inserted with nothing on hand and gets its 10 through the stock service, so
    // one stock adjustment exists before a test begins. Counts of stock_adjustments therefore
    // start at one, not zero.
    ASSERT_TRUE(stock_service::record_stock_adjustment(*db, widget, 10, "count", "manual", std::nullopt, std::nullopt));
    exec("INSERT INTO products (sku, name, unit_price, track_inventory, quantity_on_hand) VALUES ('G1', 'Gift card', 5, 0, 0)");
    gift = integer("SELECT MAX(id) FROM products");
    income = account_id(*db, "4000");
  }

  // Fields in extra replace those of the base, so a test names only what it changes. The amount of
  // 999 is a decoy when lines are given: the total then comes from the lines, as the 25.41 in the
  // first test shows. Without lines the amount itself is what is received.
  json receipt(json lines, json extra = json::object()) {
    json r = {{"customer_id", acme}, {"receipt_date", "2024-06-11"}, {"amount", 999},
              {"income_account_id", income}, {"payment_method", "cash"},
              {"lines", std::move(lines)}};
    r.update(extra);
    return r;
  }
  json create(json r) { return ok("create_sales_receipt", {{"receipt", std::move(r)}}); }
  double on_hand(std::int64_t product) {
    return real("SELECT quantity_on_hand FROM products WHERE id = ?1", product);
  }
  // Puts the row counts and the widget's stock in one string, so a single comparison covers them
  // together and a failure prints which figure moved.
  std::string footprint_sr() {
    return fmt::format("sr={} lines={} tax={} stock={} je={} onhand={}", count("sales_receipts"),
                       count("sales_receipt_lines"), count("sales_receipt_tax"),
                       count("stock_adjustments"), count("journal_entries"), on_hand(widget));
  }

  std::int64_t jurisdiction = 0, rate = 0, retired_rate = 0, widget = 0, gift = 0, income = 0;
};

// The first line has neither product nor tax rate and comes to 20; the second sells one tracked
// item for 5 with tax. Stock and tax must therefore follow the second line alone. The spaces
// around "Labour" are there to be trimmed.
json two_lines(std::int64_t product, std::int64_t rate) {
  return json::array({{{"description", " Labour "}, {"quantity", 2}, {"unit_price", 10}},
                      {{"description", "Widget"}, {"product_id", product}, {"quantity", 1},
                       {"unit_price", 5}, {"tax_rate_id", rate}}});
}

TEST_F(SalesReceiptTest, TaxedReceiptThenVoided) {
  auto r = create(receipt(two_lines(widget, rate), {{"memo", "  at the fair "}}));
  EXPECT_EQ(r["receipt_number"], "SR-1000");
  // Tax is taken on the taxed line alone: 5 at 8.25 percent is 0.4125, rounded to 0.41. The total
  // is then 20 + 5 + 0.41 = 25.41.
  EXPECT_DOUBLE_EQ(r["tax_amount"].get<double>(), 0.41);
  EXPECT_DOUBLE_EQ(r["amount"].get<double>(), 25.41);
  // Stops the test here if the count is wrong, since the checks below index into both lines.
  ASSERT_EQ(r["lines"].size(), 2u);
  EXPECT_EQ(r["lines"][0]["description"], "Labour");
  EXPECT_DOUBLE_EQ(r["lines"][0]["amount"].get<double>(), 20);
  EXPECT_DOUBLE_EQ(r["lines"][1]["tax_amount"].get<double>(), 0.41);
  // Unlike a line's description, the memo is stored just as typed, and its spaces reach the
  // journal description too.
  EXPECT_EQ(r["memo"], "  at the fair ");
  const auto id = r["id"].get<std::int64_t>();
  // With no bank account named, the money is debited to 1050. The three postings balance: 25.41 -
  // 25 - 0.41 = 0.
  EXPECT_NEAR(posted("1050"), 25.41, 1e-9);
  EXPECT_NEAR(posted("4000"), -25, 1e-9);
  EXPECT_NEAR(posted("2200"), -0.41, 1e-9);
  // One income line: both lines share account, class and location.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entry_lines l JOIN accounts a ON a.id = l.account_id "
                    "WHERE a.account_number = '4000'"),
            1);
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE source_type = 'sales_receipt'").value_or(""),
            "SR-1000 \u2014 Acme Supply (  at the fair )");
  // The taxable amount is the 5 of the taxed line, not the receipt's 25.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM sales_receipt_tax WHERE receipt_id = ?1 AND jurisdiction_id = ?2 "
                    "AND taxable_amount = 5 AND tax_amount = 0.41",
                    id, jurisdiction),
            1);
  EXPECT_DOUBLE_EQ(on_hand(widget), 9);
  // The stock movement points back to the receipt by type and id. The Labour line names no product
  // and so adds no movement.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM stock_adjustments WHERE adjustment_type = 'sale' AND "
                    "reference_type = 'sales_receipt' AND reference_id = ?1 AND quantity_change = -1",
                    id),
            1);
  auto waiting = ok("get_undeposited_items");
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0]["source_type"], "sales_receipt");
  // Compared as text, so the order of the keys and the way the amount is written both count.
  EXPECT_EQ(text("SELECT new_values FROM audit_log WHERE table_name = 'sales_receipts' AND action = 'INSERT'"),
            fmt::format(R"({{"amount":25.41,"customer_id":{}}})", acme));

  EXPECT_EQ(ok("void_sales_receipt", {{"id", id}}), json());
  // Balances return to zero and the widget goes back from 9 to 10, while the tax rows are removed
  // outright. The receipt itself stays but drops out of the default list.
  EXPECT_NEAR(posted("1050"), 0, 1e-9);
  EXPECT_NEAR(posted("4000"), 0, 1e-9);
  EXPECT_NEAR(posted("2200"), 0, 1e-9);
  EXPECT_EQ(count("sales_receipt_tax"), 0);
  EXPECT_DOUBLE_EQ(on_hand(widget), 10);
  EXPECT_EQ(ok("get_undeposited_items"), json::array());
  EXPECT_EQ(ok("get_sales_receipts", {{"filter", json::object()}}), json::array());
  // A second void changes nothing and posts nothing.
  const auto entries = count("journal_entries");
  ok("void_sales_receipt", {{"id", id}});
  EXPECT_EQ(count("journal_entries"), entries);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log WHERE table_name = 'sales_receipts' AND action = 'UPDATE'"), 1);
  // Voided numbers are never handed out again.
  EXPECT_EQ(ok("next_sales_receipt_number"), "SR-1001");
}

TEST_F(SalesReceiptTest, TaxFollowsTheCustomerTheRateAndTheItem) {
  // The exemption sits on the customer and overrides a line's active rate: the same two lines now
  // total 25, with no tax row and nothing on 2200. It is switched back below, before the retired
  // rate is tried, so that the missing tax there is due to the rate.
  exec(fmt::format("UPDATE customers SET tax_exempt = 1 WHERE id = {}", acme));
  auto exempt = create(receipt(two_lines(widget, rate)));
  EXPECT_DOUBLE_EQ(exempt["amount"].get<double>(), 25);
  EXPECT_DOUBLE_EQ(exempt["tax_amount"].get<double>(), 0);
  EXPECT_EQ(count("sales_receipt_tax"), 0);
  EXPECT_NEAR(posted("2200"), 0, 1e-9);
  exec(fmt::format("UPDATE customers SET tax_exempt = 0 WHERE id = {}", acme));
  // An inactive rate gives no tax; an untracked product keeps its stock.
  auto retired = create(receipt(json::array({{{"description", "Card"}, {"product_id", gift}, {"quantity", 3},
                                              {"unit_price", 5}, {"tax_rate_id", retired_rate}}})));
  // Three at 5 with no tax added. The rate named on the line is accepted though it is inactive; it
  // just yields nothing.
  EXPECT_DOUBLE_EQ(retired["amount"].get<double>(), 15);
  EXPECT_DOUBLE_EQ(on_hand(gift), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM stock_adjustments WHERE product_id = ?1", gift), 0);
  // Income account 0 with lines falls back to 4000; a service's own account wins over a product's.
  exec("INSERT OR IGNORE INTO accounts (account_number, name, account_type_id) SELECT '4900', 'Service income', "
       "account_type_id FROM accounts WHERE account_number = '4000'");
  exec("INSERT INTO services (name, income_account_id) SELECT 'Repair', id FROM accounts WHERE account_number = '4900'");
  // The line below names both a product and this service, which makes the two compete for the
  // income account. The 40 landing on 4900 shows which one won.
  const auto service = integer("SELECT MAX(id) FROM services");
  auto both = create(receipt(json::array({{{"description", "Fix"}, {"product_id", gift}, {"service_id", service},
                                           {"quantity", 1}, {"unit_price", 40}}}),
                             {{"income_account_id", 0}}));
  EXPECT_EQ(both["income_account_id"], income);
  EXPECT_NEAR(posted("4900"), -40, 1e-9);
  // A negative line makes a debit on its own account while the whole stays above zero.
  auto mixed = create(receipt(json::array({{{"description", "Sale"}, {"quantity", 1}, {"unit_price", 30}},
                                           {{"description", "Refund"}, {"quantity", 1}, {"unit_price", -10},
                                            {"income_account_id", account_id(*db, "4900")}}})));
  // The lines come to 30 - 10 = 20. The -10 line debits 4900, which already stood at -40 from the
  // repair, leaving the -30 expected next.
  EXPECT_DOUBLE_EQ(mixed["amount"].get<double>(), 20);
  EXPECT_NEAR(posted("4900"), -30, 1e-9);
  // Straight into a bank: debits the bank's ledger account and never waits for a deposit.
  auto banked = create(receipt(json::array(), {{"amount", 12.345}, {"bank_account_id", bank}}));
  // An amount given without lines is rounded to cents, and the rounded figure is also what reaches
  // the ledger.
  EXPECT_DOUBLE_EQ(banked["amount"].get<double>(), 12.35);
  EXPECT_EQ(banked["bank_account_name"], "Bank 1020");
  EXPECT_NEAR(posted("1020"), 12.35, 1e-9);
  // Compares ids rather than expecting an empty list, because the earlier receipts of this test
  // are still waiting for a deposit.
  for (const auto& w : ok("get_undeposited_items")) EXPECT_NE(w["source_id"], banked["id"]);
  ok("void_sales_receipt", {{"id", banked["id"]}});
  // Voiding reverses the posting on the account the money went to, here the bank's own.
  EXPECT_NEAR(posted("1020"), 0, 1e-9);
}

TEST_F(SalesReceiptTest, RefusalsWriteNothing) {
  // The message is looked for inside the refusal, so a case may give just the part that matters.
  struct Case {
    json receipt;
    std::string message;
  };
  const std::vector<Case> cases = {
      {receipt(json::array(), {{"customer_id", 0}}), "Choose who the money came from"},
      {receipt(json::array(), {{"receipt_date", "2024-6-1"}}), "Receipt date must be a date written YYYY-MM-DD, not \"2024-6-1\"."},
      {receipt(json::array(), {{"customer_id", 9999}}), "customer 9999 not found"},
      {receipt(json::array({{{"description", "x"}, {"quantity", 0}, {"unit_price", 1}}})),
       "Line 1 needs a quantity above zero and a price."},
      {receipt(json::array({{{"description", "x"}, {"quantity", 1}, {"unit_price", 1}},
                            {{"description", "   "}, {"quantity", 1}, {"unit_price", 1}}})),
       "Line 2 needs a description."},
      {receipt(json::array(), {{"income_account_id", 0}}), "Choose the income account this belongs to"},
      {receipt(json::array(), {{"amount", 0}}), "Amount must be greater than zero"},
      {receipt(json::array({{{"description", "x"}, {"quantity", 1}, {"unit_price", -3}}})),
       "Amount must be greater than zero"},
      {receipt(json::array(), {{"bank_account_id", 777}}), "not found"},
      {receipt(json::array({{{"description", "Gone"}, {"product_id", 4242}, {"quantity", 1}, {"unit_price", 3}}})),
       ""},
  };
  // Taken before the first request and compared after each one, so a refusal that left a partial
  // write is pinned to its own case.
  const auto before = footprint_sr();
  for (const auto& c : cases) {
    const auto why = refused("create_sales_receipt", {{"receipt", c.receipt}});
    EXPECT_NE(why.find(c.message), std::string::npos) << c.receipt.dump() << " -> " << why;
    EXPECT_EQ(footprint_sr(), before) << c.receipt.dump();
  }
  // Refused receipts use up no number: the first one is still free after all the cases.
  EXPECT_EQ(ok("next_sales_receipt_number"), "SR-1000");
  EXPECT_NE(refused("get_sales_receipt", {{"id", 55}}).find("sales receipt 55 not found"), std::string::npos);
  EXPECT_NE(refused("void_sales_receipt", {{"id", 55}}).find("sales receipt 55 not found"), std::string::npos);
}

TEST_F(SalesReceiptTest, DepositedReceiptVoidsOnlyAfterTheDepositGoes) {
  auto r = create(receipt(json::array(), {{"amount", 50}}));
  const auto id = r["id"].get<std::int64_t>();
  auto d = ok("create_deposit",
              {{"deposit", {{"bank_account_id", bank}, {"deposit_date", "2024-06-12"},
                            {"items", json::array({{{"source_type", "sales_receipt"}, {"source_id", id}}})}}}});
  // The deposit holds this receipt as an item, so voiding it now is refused, and the message names
  // the deposit to delete first.
  const auto why = refused("void_sales_receipt", {{"id", id}});
  EXPECT_NE(why.find(fmt::format("This receipt was taken to the bank in deposit {}. Delete that deposit first",
                                 d["deposit_number"].get<std::string>())),
            std::string::npos)
      << why;
  // The refusal must leave the receipt unvoided; a null voided_at is how a live receipt reads.
  EXPECT_EQ(ok("get_sales_receipt", {{"id", id}})["voided_at"], json());
  // Deleting the deposit releases the receipt, after which the same void call succeeds.
  ok("delete_deposit", {{"id", d["id"]}});
  ok("void_sales_receipt", {{"id", id}});
  EXPECT_NE(ok("get_sales_receipt", {{"id", id}})["voided_at"], json());
}

TEST_F(SalesReceiptTest, ListFiltersAndOrder) {
  const auto bee = customer("Bee Farm");
  struct Made {
    std::int64_t customer;
    std::string date;
  };
  // Two receipts share 2024-06-03 to settle the order within a day, and one belongs to another
  // customer to test that filter.
  const std::vector<Made> made = {{acme, "2024-06-01"}, {bee, "2024-06-03"}, {acme, "2024-06-03"},
                                  {acme, "2024-06-05"}};
  std::vector<std::int64_t> ids;
  for (const auto& m : made)
    ids.push_back(create(receipt(json::array(), {{"customer_id", m.customer}, {"receipt_date", m.date}, {"amount", 10}}))["id"]
                      .get<std::int64_t>());
  // Voids the oldest receipt, so it should appear just where a filter asks for voided ones.
  ok("void_sales_receipt", {{"id", ids[0]}});
  // Returns the ids in the order the command lists them, which lets one comparison check both the
  // selection and the sorting.
  auto numbers = [&](json filter) {
    std::vector<std::int64_t> out;
    for (const auto& r : ok("get_sales_receipts", {{"filter", filter}})) {
      EXPECT_EQ(r["lines"], json::array());
      out.push_back(r["id"].get<std::int64_t>());
    }
    return out;
  };
  struct Case {
    json filter;
    std::vector<std::int64_t> expected;
  };
  // Newest date first, and within a date the later id first, so ids[2] comes before ids[1]. Both
  // ends of a date range count as inside it. Three receipts are visible by default, so page 2 at
  // two per page holds the last one, ids[1].
  const std::vector<Case> cases = {
      {json::object(), {ids[3], ids[2], ids[1]}},
      {{{"include_void", true}}, {ids[3], ids[2], ids[1], ids[0]}},
      {{{"start_date", "2024-06-03"}, {"end_date", "2024-06-03"}}, {ids[2], ids[1]}},
      {{{"start_date", ""}, {"end_date", ""}}, {ids[3], ids[2], ids[1]}},
      {{{"customer_id", acme}, {"start_date", "2024-06-01"}, {"end_date", "2024-06-04"}, {"include_void", true}},
       {ids[2], ids[0]}},
      {{{"per_page", 2}, {"page", 2}}, {ids[1]}},
  };
  for (const auto& c : cases) EXPECT_EQ(numbers(c.filter), c.expected) << c.filter.dump();
}

}  // namespace
}  // namespace velquorn::test
