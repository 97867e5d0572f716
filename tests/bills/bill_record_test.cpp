// Recording bills: the field checks, numbering, currency, the entry each bill posts and the
// stock its product lines move.
#include <fmt/format.h>

#include "bills/bills_fixture.h"

namespace velquorn::test {
namespace {

using BillRecordTest = BillsTest;

// Each case lays its changes over a bill that would otherwise be accepted, so the refusal can be
// traced to the changed fields. The second case has both a blank number and an empty line list and
// expects the number's message, which fixes the order of those two checks.
TEST_F(BillRecordTest, RefusalsGiveTheirTextAndWriteNothing) {
  struct Case {
    json changes;
    std::string message;
  };
  const Case cases[] = {
      {{{"bill_number", "  "}}, "Validation error: Bill number cannot be empty"},
      {{{"bill_number", " "}, {"line_items", json::array()}}, "Validation error: Bill number cannot be empty"},
      {{{"bill_date", ""}}, "invalid args `bill` for command `create_bill`: Bill date must be a date written YYYY-MM-DD, not \"\"."},
      {{{"bill_date", "2024/06/01"}}, "invalid args `bill` for command `create_bill`: Bill date must be a date written YYYY-MM-DD, not \"2024/06/01\"."},
      {{{"due_date", "2024-13-01"}}, "invalid args `bill` for command `create_bill`: Due date must be a date written YYYY-MM-DD, not \"2024-13-01\"."},
      {{{"tax_amount", -1}}, "Validation error: Tax amount cannot be negative"},
      {{{"balance_due", -1}}, "Validation error: Balance due cannot be negative"},
      {{{"line_items", json::array()}}, "Bill must have at least one line item"},
      {{{"vendor_id", 999}}, "Not found: Vendor 999 not found"},
  };
  for (const auto& c : cases) {
    // bill() asks for the next number on every pass. Since no refused bill is stored, each pass
    // gets BILL-0001 again.
    json b = bill(acme, {line("Paper", 2, 5)});
    // update() replaces whole top-level keys, so an empty line_items array takes the place of the
    // Paper line rather than merging with it.
    b.update(c.changes);
    EXPECT_EQ(refused("create_bill", {{"bill", b}}), c.message) << c.changes.dump();
  }
  // A missing status is a different case from a wrong one: the key is erased, and the check asks
  // just that the refusal mention the field, not its full wording.
  json no_status = bill(acme, {line("Paper", 1, 5)});
  no_status.erase("status");
  EXPECT_NE(refused("create_bill", {{"bill", no_status}}).find("status"), std::string::npos);
  // These counts cover every refusal above together. A check that ran after the first insert
  // without undoing it would leave a row in one of the three tables.
  EXPECT_EQ(count("bills"), 0);
  EXPECT_EQ(count("bill_line_items"), 0);
  EXPECT_EQ(count("journal_entries"), 0);
  // A refused bill uses up no number either.
  EXPECT_EQ(ok("get_next_bill_number"), "BILL-0001");
}

// The next number is one above the highest BILL- number, whatever the case of the prefix:
// BILL-0009 and bill-0010 give BILL-0011. Four digits is a minimum width, so BILL-9999 is followed
// by BILL-10000, and VENDOR-77 doesn't count at all.
TEST_F(BillRecordTest, NumbersFollowTheHighestBillNumberInUse) {
  struct Case {
    std::vector<std::string> on_file;
    std::string next;
  };
  const Case cases[] = {
      {{}, "BILL-0001"},
      {{"BILL-0009", "bill-0010"}, "BILL-0011"},
      {{"BILL-9999"}, "BILL-10000"},
      {{"VENDOR-77"}, "BILL-0001"},
  };
  for (const auto& c : cases) {
    // Each case needs an empty table. With BILL-9999 left from the third case, the fourth would
    // get BILL-10000 instead of BILL-0001.
    exec("DELETE FROM bill_line_items; DELETE FROM bills");
    for (const auto& n : c.on_file)
      exec(fmt::format("INSERT INTO bills (bill_number, vendor_id, bill_date, due_date) VALUES ('{}', {}, "
                       "'2024-01-01', '2024-01-01')",
                       n, acme));
    EXPECT_EQ(ok("get_next_bill_number"), c.next);
  }
  // The last hand-inserted bill has no lines and no entry, so it goes before TearDown checks the
  // books.
  exec("DELETE FROM bills");
}

// The lines give 2 × 30 + 1 × 40 = 100, and the tax of 8 makes 108. The figures sent with the bill
// contradict that but are not negative, so the bill is accepted and they are simply replaced.
TEST_F(BillRecordTest, TotalsComeFromTheStoredLinesNotFromWhatThePageSent) {
  json b = bill(acme, {line("Paper", 2, 30), line("Ink", 1, 40)}, {{"tax_amount", 8}});
  b["subtotal"] = 5;
  b["total"] = 500;
  b["balance_due"] = 1;
  b["amount_paid"] = 3;
  // A new bill sent as paid is stored as unpaid with nothing paid, because no payment was recorded
  // for it.
  b["status"] = "paid";
  const auto stored = create(b);
  EXPECT_DOUBLE_EQ(stored["subtotal"].get<double>(), 100);
  EXPECT_DOUBLE_EQ(stored["total"].get<double>(), 108);
  EXPECT_DOUBLE_EQ(stored["balance_due"].get<double>(), 108);
  EXPECT_DOUBLE_EQ(stored["amount_paid"].get<double>(), 0);
  EXPECT_EQ(stored["status"], "unpaid");
  EXPECT_EQ(stored["vendor_name"], "Acme Supply");
  // posted() is negative for a credit: payables are credited with the full 108, tax included.
  EXPECT_DOUBLE_EQ(posted("2000"), -108);
  EXPECT_DOUBLE_EQ(posted("6400"), 108);  // the tax line goes to the first line's account
  EXPECT_EQ(text("SELECT description FROM journal_entry_lines WHERE line_order = 3"),
            "Bill " + stored["bill_number"].get<std::string>() + " - tax/other");
}

// Three bill lines make three entry lines, but not one for one: Paper and Rent have a line each,
// payables the third. Tiny is 1 × 0.004, which line() rounds to a line_total of 0.00, so it posts
// nothing.
TEST_F(BillRecordTest, EntryLinesFollowTheBillsLines) {
  const auto b = create(bill(acme, {line("Paper", 1, 60), line("Rent", 1, 40, "6200"), line("Tiny", 1, 0.004)}));
  const auto entry = b["journal_entry_id"].get<std::int64_t>();
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entry_lines WHERE journal_entry_id = ?1", entry), 3);
  EXPECT_DOUBLE_EQ(posted("6400"), 60);
  EXPECT_DOUBLE_EQ(posted("6200"), 40);
  EXPECT_DOUBLE_EQ(posted("2000"), -100);
  EXPECT_EQ(text("SELECT source_type FROM journal_entries WHERE id = ?1", entry), "bill");
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE id = ?1", entry),
            "Bill " + b["bill_number"].get<std::string>() + " - Acme Supply");
}

// Having no entry doesn't mean having no effect. The zero bill takes the product from 0 to 3 on
// hand, while the bill created as void leaves it at 3 instead of 5.
TEST_F(BillRecordTest, VoidAndZeroBillsPostNothingButAZeroBillStillMovesStock) {
  const auto widget = product("Widget");
  const auto zero = create(bill(acme, {line("Free sample", 3, 0, "6400", {{"product_id", widget}})}));
  EXPECT_TRUE(zero["journal_entry_id"].is_null());
  EXPECT_DOUBLE_EQ(real("SELECT quantity_on_hand FROM products WHERE id = ?1", widget), 3);
  // Void is a status that create_bill keeps as sent, unlike paid, which it turns into unpaid.
  const auto voided = create(bill(acme, {line("Widget", 2, 5, "6400", {{"product_id", widget}})}, {{"status", "void"}}));
  EXPECT_TRUE(voided["journal_entry_id"].is_null());
  EXPECT_EQ(voided["status"], "void");
  EXPECT_DOUBLE_EQ(real("SELECT quantity_on_hand FROM products WHERE id = ?1", widget), 3);
  EXPECT_EQ(count("journal_entries"), 0);
}

// Stock moves by the difference between what the bill has already moved and what its lines now
// say: +5 on create, -1 when the edit leaves 4, and -4 on void, which brings the product back to
// 0.
TEST_F(BillRecordTest, StockFollowsTheBillThroughEditAndVoid) {
  const auto widget = product("Widget");
  auto b = create(bill(acme, {line("W", 2, 5, "6400", {{"product_id", widget}}),
                              line("W", 3, 5, "6400", {{"product_id", widget}})}));
  const auto id = b["id"].get<std::int64_t>();
  // Two lines for the same product, 2 and 3, are added up into one adjustment of 5.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM stock_adjustments WHERE reference_type = 'bill'"), 1);
  EXPECT_DOUBLE_EQ(real("SELECT quantity_change FROM stock_adjustments WHERE adjustment_type = 'purchase'"), 5);
  b["line_items"] = json::array({line("W", 4, 5, "6400", {{"product_id", widget}})});
  ok("update_bill", {{"bill", b}});
  // The edit and the void both write purchase_reversal rows, so the newest row is the one that
  // belongs to the step just taken.
  EXPECT_DOUBLE_EQ(real("SELECT quantity_change FROM stock_adjustments WHERE adjustment_type = "
                        "'purchase_reversal' ORDER BY id DESC LIMIT 1"),
                   -1);
  ok("void_bill", {{"id", id}});
  EXPECT_DOUBLE_EQ(real("SELECT quantity_change FROM stock_adjustments WHERE adjustment_type = "
                        "'purchase_reversal' ORDER BY id DESC LIMIT 1"),
                   -4);
  EXPECT_DOUBLE_EQ(real("SELECT quantity_on_hand FROM products WHERE id = ?1", widget), 0);
}

// The rate sent with the bill is not used: 7 becomes 1.0 for a bill in USD, and 2.5 becomes the
// 1.25 on file for EUR. An empty currency is stored as USD, but a lower-case usd is kept as
// written and still treated as the home currency.
TEST_F(BillRecordTest, ForeignCurrencyBillsTakeTheRateOnFileAndPostBalanced) {
  struct Case {
    std::string currency;
    double sent_rate;
    std::optional<double> on_file;
    std::string stored_currency;
    double stored_rate;
  };
  // The rate is dated a month before the bills' 2024-06-01, so the look-up has to accept an
  // earlier rate and not just one of the same day.
  rate("EUR", "USD", 1.25, "2024-05-01");
  rate("GBP", "USD", 0, "2024-05-01");
  const Case ok_cases[] = {
      {"", 7, std::nullopt, "USD", 1.0},
      {"usd", 7, std::nullopt, "usd", 1.0},
      {"EUR", 2.5, 1.25, "EUR", 1.25},
  };
  for (const auto& c : ok_cases) {
    const auto b = create(bill(acme, {line("Goods", 1, 80)}, {{"currency_code", c.currency}, {"exchange_rate", c.sent_rate}}));
    EXPECT_EQ(b["currency_code"], c.stored_currency);
    EXPECT_DOUBLE_EQ(b["exchange_rate"].get<double>(), c.stored_rate);
  }
  // The list row carries the bill's currency and rate too, so the list can show its figures in it.
  const auto listed = ok("get_bills", {{"filter", json::object()}});
  // The list puts the newest bill first, so row 0 is the EUR bill and row 2 the one created with
  // an empty currency.
  EXPECT_EQ(listed[0]["currency_code"], "EUR");
  EXPECT_DOUBLE_EQ(listed[0]["exchange_rate"].get<double>(), 1.25);
  EXPECT_EQ(listed[2]["currency_code"], "USD");
  // 80 EUR at 1.25 credits payables 100 USD, the same as the line it balances.
  EXPECT_DOUBLE_EQ(posted("2000"), -(80 + 80 + 100));
  EXPECT_EQ(refused("create_bill", {{"bill", bill(acme, {line("G", 1, 1)}, {{"currency_code", "JPY"}})}}),
            "Validation error: No exchange rate on file for JPY to USD on 2024-06-01. Add one under "
            "Settings → Currencies before entering a bill in JPY.");
  // A stored 0 converts nothing: the look-up passes over it as if no rate were on file.
  EXPECT_EQ(refused("create_bill", {{"bill", bill(acme, {line("G", 1, 1)}, {{"currency_code", "GBP"}})}}),
            "Validation error: No exchange rate on file for GBP to USD on 2024-06-01. Add one under "
            "Settings → Currencies before entering a bill in GBP.");
  // The books' rules name such a row; it was staged here past the writers, so it goes again.
  exec("DELETE FROM exchange_rates WHERE rate = 0");
  // Three lines that each round up still post a balanced entry at an awkward rate.
  rate("CHF", "USD", 1.333, "2024-05-01");
  // Each line converts to 0.05 × 1.333 = 0.06665, rounded to 0.07, so the three come to 0.21,
  // while the total 0.15 converts to 0.19995, rounded to 0.20. The entry has to absorb that cent.
  create(bill(acme, {line("a", 1, 0.05), line("b", 1, 0.05), line("c", 1, 0.05)}, {{"currency_code", "CHF"}}));
  // Three bills from the loop and the CHF one; the refused JPY and GBP bills left no row.
  EXPECT_EQ(count("bills"), 4);
}

// The stored rows are changed by SQL to hold values that the read has to tidy: an upper-case
// status and a null currency and rate, which come back as paid, USD and 1.0.
TEST_F(BillRecordTest, ReadsBackLinesInOrderAndNamesMissingBills) {
  const auto b = create(bill(acme, {line("first", 1, 1), line("second", 1, 2)}));
  const auto id = b["id"].get<std::int64_t>();
  // Moving the first line to position 5 puts it after the second, so the read must sort by
  // line_order and not by the order of insertion.
  exec("UPDATE bill_line_items SET line_order = 5 WHERE description = 'first'");
  exec("UPDATE bills SET status = 'PAID', currency_code = NULL, exchange_rate = NULL WHERE id = " + std::to_string(id));
  const auto read = load(id);
  EXPECT_EQ(read["line_items"][0]["description"], "second");
  EXPECT_EQ(read["status"], "paid");
  EXPECT_EQ(read["currency_code"], "USD");
  EXPECT_DOUBLE_EQ(read["exchange_rate"].get<double>(), 1.0);
  // An exact key count, so a field added to or dropped from the bill's JSON fails here and the
  // number has to be changed along with it.
  EXPECT_EQ(read.size(), 26u);
  EXPECT_EQ(refused("get_bill", {{"id", 12}}), "Not found: Bill 12 not found");
  // Put back before TearDown checks the books, which would otherwise see a bill marked paid with
  // no payment behind it.
  exec("UPDATE bills SET status = 'unpaid', currency_code = 'USD', exchange_rate = 1 WHERE id = " + std::to_string(id));
}

}  // namespace
}  // namespace velquorn::test
