// The inventory valuation: quantities on a past day taken back through the stock history, the
// lines and warnings, the comparison with the inventory account, the adjusting entry against
// Cost of Goods Sold, and the days that cannot be posted.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "models/ledger/journal_entry.h"
#include "products/products_fixture.h"
#include "services/ledger/ledger_service.h"
#include "services/catalog/stock_service.h"

namespace velquorn::test {
namespace {

// Builds stock with a known past and asks for its value on chosen days. Stock is written through
// the normal commands and service, which stamp the pinned time, and its history is then redated
// with SQL. carry_in_books sets what the ledger holds, so a test controls both sides of the
// comparison.
class ValuationTest : public ProductsTest {
 protected:
  // A product whose opening stock was recorded on 2024-01-01.
  std::int64_t stocked(std::string name, double quantity, double cost) {
    const auto id = add_product(std::move(name), quantity, cost);
    // Must come before any call to change for this product, as it would redate those rows too.
    date_history(id, "2024-01-01 09:00:00");
    return id;
  }
  // A stock change recorded at the given UTC time.
  void change(std::int64_t product, double quantity, std::string_view type, std::optional<std::string_view> ref_type,
              std::optional<std::int64_t> ref_id, std::string_view recorded_at) {
    // The product has to be tracked. For an untracked one the service writes no row, and the
    // update below would redate the latest row of some other product.
    ASSERT_TRUE(stock_service::record_stock_adjustment(*db, product, quantity, type, ref_type, ref_id,
                                                                std::nullopt));
    auto c = db->lock();
    // The highest id is the row just written, so the redating has to follow straight after the
    // adjustment.
    auto st = c.prepare("UPDATE stock_adjustments SET adjusted_at = ?1 WHERE id = (SELECT MAX(id) FROM stock_adjustments)");
    ASSERT_TRUE(st.has_value());
    st->bind_all(recorded_at);
    ASSERT_TRUE(st->run().has_value());
  }
  json valuation(std::string_view date) { return ok("get_inventory_valuation", {{"asOfDate", date}}); }
  // Answers 0 both for a line with no quantity and for a product without a line; a test that cares
  // about the difference has to look at the lines itself.
  double quantity_on(std::string_view date, std::int64_t product) {
    const auto v = valuation(date);
    for (const auto& line : v["lines"])
      if (line["product_id"] == product) return line["quantity"];
    return 0;
  }
  // Puts `amount` on the inventory account on 2024-01-01 against Opening Balance Equity.
  void carry_in_books(double amount) {
    // Debit and credit are the same amount, so the entry balances. It carries no valuation source,
    // so it does not count as an earlier valuation.
    models::JournalEntry e;
    e.entry_number = "OB-TEST";
    e.entry_date = "2024-01-01";
    e.is_posted = true;
    models::JournalEntryLine inv, equity;
    inv.account_id = account_id("1200");
    inv.debit_amount = amount;
    equity.account_id = account_id("3900");
    equity.credit_amount = amount;
    equity.line_order = 1;
    e.lines = {inv, equity};
    ASSERT_TRUE(ledger_service::post(*db, e, ledger_service::kNewEntry).has_value());
  }
  // Debits less credits up to and including the date, so an account with more credits reads
  // negative. COALESCE turns the null sum of an account without lines into 0.
  double balance_on(std::string_view number, std::string_view date) {
    auto c = db->lock();
    auto st = c.prepare(
        "SELECT COALESCE(SUM(l.debit_amount - l.credit_amount), 0) FROM journal_entry_lines l "
        "JOIN journal_entries je ON je.id = l.journal_entry_id JOIN accounts a ON a.id = l.account_id "
        "WHERE a.account_number = ?1 AND je.entry_date <= ?2");
    EXPECT_TRUE(st.has_value());
    st->bind_all(number, date);
    EXPECT_TRUE(*st->step());
    return *st->get_real(0);
  }
};

// Past quantities are found by starting from today's and undoing whatever counts as later than the
// day asked for. The point of the test is which date a change counts on: that of its document for
// some pairs of type and reference, that of its recording for the others.
TEST_F(ValuationTest, APastDayTakesBackEveryChangeDatedAfterIt) {
  // The documents all have id 1 and are dated 2024-03-10, apart from the invoice of 2024-03-28. No
  // invoice 99 is created, which the last lamp sale relies on.
  exec("INSERT INTO customers (id, company_name) VALUES (1, 'Acme');"
       "INSERT INTO vendors (id, company_name) VALUES (1, 'Supplies Co');"
       "INSERT INTO invoices (id, invoice_number, customer_id, invoice_date, due_date) "
       "VALUES (1, 'INV-1', 1, '2024-03-28', '2024-04-27');"
       "INSERT INTO sales_receipts (id, receipt_number, customer_id, receipt_date, amount, income_account_id) "
       "VALUES (1, 'SR-1', 1, '2024-03-10', 10, (SELECT id FROM accounts WHERE account_number = '4000'));"
       "INSERT INTO bills (id, bill_number, vendor_id, bill_date, due_date) VALUES (1, 'B-1', 1, '2024-03-10', '2024-04-10');"
       "INSERT INTO customer_credits (id, credit_number, customer_id, credit_date) VALUES (1, 'CC-1', 1, '2024-03-10');"
       "INSERT INTO vendor_credits (id, credit_number, vendor_id, credit_date) VALUES (1, 'VC-1', 1, '2024-03-10');");
  const auto lamp = stocked("Lamp", 10, 5);
  // A sale on an invoice dated 2024-03-28, recorded on 2024-04-02: counts on 2024-03-28.
  change(lamp, -2, "sale", "invoice", 1, "2024-04-02 10:00:00");
  // A manual adjustment and a purchase-order receipt count on the day they were recorded.
  change(lamp, -1, "adjustment_remove", "manual", std::nullopt, "2024-04-02 11:00:00");
  change(lamp, 4, "purchase", "purchase_order", 3, "2024-04-02 12:00:00");
  // A sale whose invoice is gone counts on the day it was recorded.
  change(lamp, -3, "sale", "invoice", 99, "2024-04-03 10:00:00");

  struct Day {
    const char* date;
    double quantity;
  } days[] = {{"2023-12-31", 0}, {"2024-01-01", 10}, {"2024-03-27", 10}, {"2024-03-28", 8},
              {"2024-03-31", 8}, {"2024-04-01", 8},  {"2024-04-02", 11}, {"2024-04-03", 8}};
  // The lamp stands at 10 - 2 - 1 + 4 - 3 = 8 now. Undoing the -3 of 2024-04-03 gives 11 for
  // 2024-04-02; undoing that day's -1 and +4 gives 8 for 2024-04-01; undoing the invoiced -2 gives
  // 10 for 2024-03-27; undoing the opening 10 leaves 0 for 2023-12-31.
  for (const auto& d : days) EXPECT_DOUBLE_EQ(quantity_on(d.date, lamp), d.quantity) << d.date;
  // quantity_on would read 0 either way; this shows that a product with nothing on hand gets no
  // line at all.
  EXPECT_TRUE(valuation("2023-12-31")["lines"].empty());

  // Each document kind dates its own changes.
  struct Doc {
    const char* type;
    const char* reference;
  } docs[] = {{"sale", "sales_receipt"},  {"purchase", "bill"},        {"return", "customer_credit"},
              {"vendor_return", "vendor_credit"}, {"invoice_edit", "invoice"}};
  // A new product for each kind keeps the changes apart, so every one goes from 20 to 15. The -5
  // is used even for purchases and returns, because the sign comes from the change and not from
  // its type.
  for (const auto& doc : docs) {
    const auto id = stocked(std::string("Dated by ") + doc.reference + " " + doc.type, 20, 1);
    change(id, -5, doc.type, doc.reference, 1, "2024-04-05 09:00:00");
    EXPECT_DOUBLE_EQ(quantity_on("2024-03-09", id), 20) << doc.type << " " << doc.reference;
    // On 2024-03-10 the other four documents already count, while the invoice is dated 2024-03-28
    // and its edit still has to be taken back.
    EXPECT_DOUBLE_EQ(quantity_on("2024-03-10", id), std::string_view(doc.reference) == "invoice" ? 20 : 15)
        << doc.type << " " << doc.reference;
    EXPECT_DOUBLE_EQ(quantity_on("2024-03-28", id), 15) << doc.type << " " << doc.reference;
  }
  // Other words with a document reference are dated by their recording: a void of an invoice.
  const auto voided = stocked("Voided sale", 6, 1);
  // If the void took the invoice's date, the product would show 6 + 2 = 8 at the end of March
  // instead of 6.
  change(voided, 2, "void", "invoice", 1, "2024-04-05 09:00:00");
  EXPECT_DOUBLE_EQ(quantity_on("2024-03-31", voided), 6);
}

// One valuation over products that each bring in a special case, checked against every figure of
// the reply. Oversold stock is not left out or raised to zero: it lowers the total and adds a
// warning.
TEST_F(ValuationTest, LinesWarningsAndFigures) {
  const auto a = stocked("apple crate", 4, 0);          // stock but no cost
  const auto b = stocked("Bucket", -3, 2);              // oversold
  const auto c = stocked("Chisel", -2.5, 4);            // oversold, fractional
  const auto d = stocked("drill", 3, 12.3366);          // value to cents
  const auto e = stocked("Easel", 0, 100);              // nothing to speak of on hand
  // The quantity is not exactly zero, so leaving Easel out takes a tolerance and not a plain
  // comparison with 0.
  change(e, 1e-10, "adjustment_add", "manual", std::nullopt, "2024-01-01 10:00:00");
  const auto f = add_product("Funnel", 0, 3, false);    // untracked
  const auto g = stocked("Gauge", 2, 1.5);
  // The whole product is read, changed in one field and sent back, so its quantity stays as it was
  // and no stock change arises.
  auto gauge = ok("get_product", {{"id", g}});
  gauge["is_active"] = false;  // inactive stock is still stock
  ok("update_product", {{"product", gauge}});
  carry_in_books(10);

  const auto v = valuation("2024-06-15");
  EXPECT_EQ(v["as_of_date"], "2024-06-15");
  std::vector<std::int64_t> ids;
  for (const auto& l : v["lines"]) ids.push_back(l["product_id"]);
  // Lines follow the name without regard to case: byte order would put "apple crate" and "drill"
  // after the capitalised names. Easel and Funnel have no line.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{a, b, c, d, g}));
  (void)e;
  (void)f;
  const auto& drill = v["lines"][3];
  EXPECT_EQ(drill["name"], "drill");
  EXPECT_TRUE(drill["sku"].is_null());
  EXPECT_EQ(drill["quantity"], 3.0);
  EXPECT_EQ(drill["unit_cost"], 12.3366);
  // 3 * 12.3366 = 37.0098, which rounds to 37.01, while unit_cost above keeps its four decimals.
  EXPECT_DOUBLE_EQ(drill["value"].get<double>(), 37.01);
  EXPECT_DOUBLE_EQ(v["lines"][0]["value"].get<double>(), 0);
  EXPECT_DOUBLE_EQ(v["lines"][1]["value"].get<double>(), -6);
  EXPECT_DOUBLE_EQ(v["lines"][2]["value"].get<double>(), -10);
  // The total is 24.01, the sum of the rounded line values, so it agrees with the lines as shown.
  EXPECT_DOUBLE_EQ(v["total_value"].get<double>(), 0 - 6 - 10 + 37.01 + 3);
  EXPECT_EQ(v["inventory_account"], "1200 Inventory Asset");
  EXPECT_DOUBLE_EQ(v["ledger_balance"].get<double>(), 10);
  // Value less ledger balance, 14.01 here; a positive difference means the inventory account has
  // to go up.
  EXPECT_DOUBLE_EQ(v["difference"].get<double>(), 24.01 - 10);
  EXPECT_TRUE(v["last_valued_on"].is_null());
  EXPECT_TRUE(v["blocked"].is_null());
  // Warnings come in the order of the lines, and quantities are written without needless decimals:
  // -3, but -2.5.
  EXPECT_EQ(v["warnings"],
            json::array({"apple crate has no cost set, so it's valued at nothing. Set its cost on the product.",
                         "Bucket shows -3 on hand \u2014 more was sold than was recorded coming in. Count it and "
                         "adjust the stock, then value again.",
                         "Chisel shows -2.5 on hand \u2014 more was sold than was recorded coming in. Count it and "
                         "adjust the stock, then value again."}));
  // The expected keys are not in alphabetical order, so this also requires the json type to keep
  // the order in which they were inserted.
  std::vector<std::string> keys;
  for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"as_of_date", "lines", "total_value", "inventory_account", "ledger_balance",
                                            "difference", "last_valued_on", "warnings", "blocked"}));
}

// Values two month ends in a row. The second depends on the first having been posted, since the
// ledger balance it starts from includes that entry, so the order of month_ends matters.
TEST_F(ValuationTest, PostingMovesTheInventoryAccountToTheValueAgainstCostOfGoodsSold) {
  const auto cabinet = stocked("Cabinet", 25, 50);  // 1,250.00
  carry_in_books(1000);

  struct MonthEnd {
    const char* date;
    double inventory_debit;
    double inventory_credit;
    const char* description;
  } month_ends[] = {
      {"2024-03-31", 250, 0, "Inventory valued at 1250.00 on 2024-03-31 (the books carried 1000.00)"},
      // One cabinet written off on 2024-04-15: 1,200.00 against the 1,250.00 now carried.
      {"2024-04-30", 0, 50, "Inventory valued at 1200.00 on 2024-04-30 (the books carried 1250.00)"},
  };
  // Recorded before either valuation runs, yet March must still see 25 cabinets, because a change
  // dated 2024-04-15 is taken back for 2024-03-31.
  change(cabinet, -1, "adjustment_remove", "manual", std::nullopt, "2024-04-15 16:00:00");
  for (const auto& m : month_ends) {
    SCOPED_TRACE(m.date);
    const auto reply = ok("post_inventory_valuation", {{"asOfDate", m.date}});
    ASSERT_TRUE(reply.is_number_integer()) << reply.dump();
    auto entry = ledger_service::load_journal_entry(*db, reply.get<std::int64_t>());
    ASSERT_TRUE(entry.has_value());
    // "INV-" and eight upper-case hexadecimal digits make up the twelve characters; the digits
    // themselves differ between entries and are not compared.
    EXPECT_EQ(entry->entry_number.size(), 12u);
    EXPECT_EQ(entry->entry_number.rfind("INV-", 0), 0u);
    EXPECT_EQ(entry->entry_number.find_first_not_of("0123456789ABCDEF", 4), std::string::npos) << entry->entry_number;
    EXPECT_EQ(entry->entry_date, m.date);
    EXPECT_EQ(entry->description, m.description);
    EXPECT_EQ(entry->source_type, "inventory_valuation");
    // A valuation stands for a day and not for a stored document, so it has a source type but no
    // source id.
    EXPECT_FALSE(entry->source_id.has_value());
    EXPECT_TRUE(entry->is_posted);
    EXPECT_TRUE(entry->is_adjusting);
    EXPECT_FALSE(entry->is_closing);
    ASSERT_EQ(entry->lines.size(), 2u);
    EXPECT_EQ(entry->lines[0].account_number, "1200");
    // The inventory line comes first and the cost line mirrors it. March debits inventory by 1250
    // - 1000 = 250; April credits it by 1250 - 1200 = 50.
    EXPECT_DOUBLE_EQ(entry->lines[0].debit_amount, m.inventory_debit);
    EXPECT_DOUBLE_EQ(entry->lines[0].credit_amount, m.inventory_credit);
    EXPECT_EQ(entry->lines[1].account_number, "5000");
    EXPECT_DOUBLE_EQ(entry->lines[1].debit_amount, m.inventory_credit);
    EXPECT_DOUBLE_EQ(entry->lines[1].credit_amount, m.inventory_debit);
    for (const auto& l : entry->lines) EXPECT_EQ(l.description, m.description);
    // The valuation is read again after posting: the entry is dated on the valued day itself, so
    // the account must now equal the total on that day.
    EXPECT_TRUE(inventory_account_matches(*db, m.date, valuation(m.date)["total_value"].get<double>()));
    EXPECT_TRUE(books_invariants(*db));
  }
  // Account 5000 was credited 250 in March and debited 50 in April, so debits less credits come to
  // -200.
  EXPECT_DOUBLE_EQ(balance_on("5000", "2024-04-30"), -250 + 50);

  // Nothing left to post: no entry.
  const auto entries = scalar_int("SELECT COUNT(*) FROM journal_entries");
  // Value and ledger agree at 1200.00, so the command succeeds with a null reply instead of an
  // entry id.
  EXPECT_TRUE(ok("post_inventory_valuation", {{"asOfDate", "2024-04-30"}}).is_null());
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM journal_entries"), entries);

  // A cost change of a fraction of a cent per unit moves the value by one cent, which is posted.
  auto p = ok("get_product", {{"id", cabinet}});
  // 24 * 50.0004 = 1200.0096, which rounds to 1200.01 against the 1200.00 carried. The cost is
  // edited after the valued day and still counts for it: quantities are taken back to the day,
  // costs are not.
  p["cost_price"] = 50.0004;
  ok("update_product", {{"product", p}});
  const auto cent = ok("post_inventory_valuation", {{"asOfDate", "2024-04-30"}});
  ASSERT_TRUE(cent.is_number_integer());
  auto entry = ledger_service::load_journal_entry(*db, cent.get<std::int64_t>());
  ASSERT_TRUE(entry.has_value());
  EXPECT_DOUBLE_EQ(entry->lines[0].debit_amount, 0.01);
  EXPECT_TRUE(inventory_account_matches(*db, "2024-04-30", 1200.01));
  EXPECT_EQ(valuation("2024-04-30")["last_valued_on"], "2024-04-30");
}

// Covers the two ways to have no stock: with an empty ledger there is nothing to post, with a
// balance left on the account there is. The untracked contract has a cost of 90 but must not give
// a line.
TEST_F(ValuationTest, NothingOnHandAndNothingCarriedPostsNothing) {
  add_product("Service contract", 0, 90, false);
  const auto v = valuation("2024-03-31");
  EXPECT_TRUE(v["lines"].empty());
  EXPECT_EQ(v["total_value"], 0.0);
  EXPECT_EQ(v["difference"], 0.0);
  EXPECT_TRUE(ok("post_inventory_valuation", {{"asOfDate", "2024-03-31"}}).is_null());
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM journal_entries"), 0);

  // With no stock the whole carried balance comes out.
  carry_in_books(300);
  EXPECT_EQ(valuation("2024-03-31")["difference"], -300.0);
  // A value of zero is a valuation like any other: the entry takes the full 300 off the inventory
  // account.
  ASSERT_TRUE(ok("post_inventory_valuation", {{"asOfDate", "2024-03-31"}}).is_number_integer());
  EXPECT_TRUE(inventory_account_matches(*db, "2024-03-31", 0));
}

// In double arithmetic 0.3 - 0.1 - 0.2 is about -2.8e-17, and rounding that to cents gives
// negative zero, which would be printed with a minus sign.
TEST_F(ValuationTest, ABalanceThatNetsToNothingReadsAsZeroNotMinusZero) {
  // 0.30 in, then 0.10 and 0.20 out: the sum of the lines falls a hair below zero.
  const struct {
    const char* number;
    double inventory_debit, inventory_credit;
  } moves[] = {{"OB-1", 0.3, 0}, {"OB-2", 0, 0.1}, {"OB-3", 0, 0.2}};
  for (const auto& m : moves) {
    models::JournalEntry e;
    e.entry_number = m.number;
    e.entry_date = "2024-01-01";
    e.is_posted = true;
    models::JournalEntryLine inv, equity;
    inv.account_id = account_id("1200");
    inv.debit_amount = m.inventory_debit;
    inv.credit_amount = m.inventory_credit;
    equity.account_id = account_id("3900");
    equity.debit_amount = m.inventory_credit;
    equity.credit_amount = m.inventory_debit;
    equity.line_order = 1;
    e.lines = {inv, equity};
    ASSERT_TRUE(ledger_service::post(*db, e, ledger_service::kNewEntry).has_value());
  }
  stocked("Crate", 2, 2.5);
  stocked("Rope", -1, 0);  // oversold and without cost: a value of nothing, not of minus nothing
  const auto v = valuation("2024-03-31");
  // Compared as printed text, because -0.0 and 0.0 are equal as numbers and a numeric check would
  // pass for both.
  EXPECT_EQ(v["ledger_balance"].dump(), "0.0");
  EXPECT_EQ(v["lines"][1]["value"].dump(), "0.0");
  const auto reply = ok("post_inventory_valuation", {{"asOfDate", "2024-03-31"}});
  ASSERT_TRUE(reply.is_number_integer()) << reply.dump();
  auto entry = ledger_service::load_journal_entry(*db, reply.get<std::int64_t>());
  ASSERT_TRUE(entry.has_value());
  // Crate's 2 * 2.5 gives the 5.00, and the carried balance must not read -0.00 in the description
  // either.
  EXPECT_EQ(entry->description, "Inventory valued at 5.00 on 2024-03-31 (the books carried 0.00)");
}

// Two rules can block a day: it lies before the last valuation, or the books are closed through
// it. The valuation is posted first and the books are closed afterwards, so both rules are in
// force for the cases below.
TEST_F(ValuationTest, DaysThatCannotBePosted) {
  stocked("Barrel", 10, 10);
  ASSERT_TRUE(ok("post_inventory_valuation", {{"asOfDate", "2024-03-31"}}).is_number_integer());
  ASSERT_TRUE(ledger_service::close_books_through(*db, "2024-02-29").has_value());

  const std::string last_valued =
      "Inventory was last valued on 2024-03-31. Value it on that day or later \u2014 an earlier valuation would "
      "change that one's figures.";
  struct Case {
    const char* date;
    std::optional<std::string> blocked;
  } before_closing_march[] = {
      {"2024-02-15", last_valued},  // the last-valued rule comes first
      {"2024-03-30", last_valued},
      {"2024-03-31", std::nullopt},
      {"2024-04-01", std::nullopt},
  };
  for (const auto& c : before_closing_march) {
    // A blocked day can still be looked at: the reason comes as a field of the reply, and the
    // refusal waits until posting.
    const auto v = valuation(c.date);
    if (c.blocked) EXPECT_EQ(v["blocked"], *c.blocked) << c.date;
    else EXPECT_TRUE(v["blocked"].is_null()) << c.date << ": " << v["blocked"];
    EXPECT_EQ(v["last_valued_on"], "2024-03-31");
  }
  const auto entries = scalar_int("SELECT COUNT(*) FROM journal_entries");
  // Posting gives the same sentence as the blocked field, with the kind of error in front.
  EXPECT_EQ(rejected("post_inventory_valuation", {{"asOfDate", "2024-03-30"}}), "Business rule violation: " + last_valued);

  // Closing March blocks its last day even though it was the last valued day.
  ASSERT_TRUE(ledger_service::close_books_through(*db, "2024-03-31").has_value());
  const std::string closed_march = "The books are closed through 2024-03-31. Choose a later date, or reopen the period.";
  // 2024-03-31 is not earlier than the last valuation, so the first rule lets it through and the
  // closed period gives the reason.
  EXPECT_EQ(valuation("2024-03-31")["blocked"], closed_march);
  EXPECT_TRUE(valuation("2024-04-01")["blocked"].is_null());
  EXPECT_EQ(rejected("post_inventory_valuation", {{"asOfDate", "2024-03-31"}}), "Business rule violation: " + closed_march);
  // Neither of the two refused postings may have left an entry behind.
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM journal_entries"), entries);

  // Without any valuation on file the closed rule alone decides.
  exec("DELETE FROM journal_entry_lines; DELETE FROM journal_entries; UPDATE accounts SET current_balance = 0");
  rebalance_after_hand_edits(*db);
  // The same day was blocked by the last valuation before; with that entry deleted, the closed
  // period is the reason that remains.
  EXPECT_EQ(valuation("2024-02-15")["blocked"], closed_march);
  EXPECT_TRUE(valuation("2024-02-15")["last_valued_on"].is_null());
}

// The date must be a real calendar day in exactly the ten-character form. 2024-02-30 has the right
// shape but does not exist, and the leading space and the added time are refused, not trimmed.
TEST_F(ValuationTest, OnlyARealDayCanBeValued) {
  for (const char* bad : {"2024-02-30", "", "2024-3-5", "31/03/2024", "2024-03-31T00:00", " 2024-03-31"}) {
    // Both commands have to refuse the same inputs in the same words; just the command name in the
    // message differs.
    for (const char* command : {"get_inventory_valuation", "post_inventory_valuation"})
      EXPECT_EQ(rejected(command, {{"asOfDate", bad}}),
                fmt::format("invalid args `asOfDate` for command `{}`: As of date must be a date "
                            "written YYYY-MM-DD, not \"{}\".",
                            command, bad))
          << bad;
  }
  // 2024 is a leap year, so 29 February is accepted.
  EXPECT_TRUE(valuation("2024-02-29")["blocked"].is_null());
}

// Follows how the valuation finds its accounts, by role first and by number after that, and what
// happens when neither finds one. The steps build on each other's changes to the accounts table,
// so their order matters.
TEST_F(ValuationTest, TheAccountsItNeeds) {
  stocked("Ladder", 2, 40);
  // Showing the valuation brings a hidden inventory account back.
  exec("UPDATE accounts SET is_active = 0 WHERE account_number = '1200'");
  // Called for its effect, so the reply is dropped: this read command writes to the accounts
  // table.
  valuation("2024-03-31");
  EXPECT_EQ(scalar_int("SELECT is_active FROM accounts WHERE account_number = '1200'"), 1);

  // The account holding the inventory role wins over the number.
  exec("UPDATE accounts SET system_role = NULL WHERE account_number = '1200';"
       "INSERT INTO accounts (account_number, name, account_type_id, system_role) "
       "VALUES ('1250', 'Stock on Hand', 3, 'inventory_asset')");
  // Account 1200 still exists and is active, so finding 1250 shows that the role is looked at
  // before the number.
  EXPECT_EQ(valuation("2024-03-31")["inventory_account"], "1250 Stock on Hand");

  // Both the role and the number have to go, or the cost account would still be found one way or
  // the other.
  exec("UPDATE accounts SET system_role = NULL WHERE account_number = '5000';"
       "UPDATE accounts SET account_number = '5009' WHERE account_number = '5000'");
  EXPECT_EQ(rejected("post_inventory_valuation", {{"asOfDate", "2024-03-31"}}), "Not found: Account 5000 not found");

  // Takes the role away from 1250, so the search falls back to number 1200, which the next
  // statement renames.
  exec("UPDATE accounts SET system_role = NULL WHERE account_number = '1250'");
  exec("UPDATE accounts SET account_number = '1209' WHERE account_number = '1200'");
  // Without an inventory account even showing the valuation fails, whereas the missing cost
  // account above is met by the posting command.
  EXPECT_EQ(rejected("get_inventory_valuation", {{"asOfDate", "2024-03-31"}}), "Not found: Account 1200 not found");
  // The refused posting stopped before any entry was written.
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM journal_entries"), 0);
}

}  // namespace
}  // namespace velquorn::test
