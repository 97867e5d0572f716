// Receiving goods against an order and billing it, with and without receiving; a bill made from
// an order giving its quantities back when it is voided or deleted.
#include <fmt/format.h>

#include "purchase_orders/purchase_orders_fixture.h"

namespace velquorn::test {
namespace {

// Each test places an order through the command table, receives or bills against it, and reads the
// effect back through other commands and by direct SQL. Two counters on the order line carry the
// state, received_quantity and billed_quantity, and they move separately: goods can be billed
// before they arrive and received before they are billed. Stock follows receipts, and a bill can
// write its own receipt first when its request says so. The refusal tests take a footprint of the
// tables beforehand and compare it after each refused call, so the footprint has to be taken after
// the last call that is meant to succeed.
TEST_F(PurchaseOrdersTest, OrderReceivedInPartThenBilledWithReceivingThenTheRest) {
  const auto id = create(order(acme, {line("Widget", 10, 4, {{"product_id", widget}}), line("Freight", 1, 20)},
                               {{"tax_amount", 6}}));
  const auto w = line_id(id, 0);
  const auto f = line_id(id, 1);

  // Part of the widgets arrive: the stock moves, the order is partial.
  receive(id, {{w, 4}});
  // 10 × 4 for the widgets and 1 × 20 for the freight make an order of 60, which is the base the
  // tax of 6 is later shared over.
  EXPECT_DOUBLE_EQ(on_hand(widget), 4);
  EXPECT_EQ(load(id)["status"], "partial");
  // The stock adjustment points at the order, not at the receipt or a bill, and is typed as a
  // purchase.
  EXPECT_EQ(text("SELECT reference_type || ':' || reference_id || ':' || adjustment_type FROM stock_adjustments"),
            fmt::format("purchase_order:{}:purchase", id));

  // The vendor invoices 6 widgets; the invoice means they shipped, so 6 more are received.
  const auto first = ok("bill_purchase_order", {{"request", bill_request(id, {{w, 6}})}}).get<std::int64_t>();
  json bill = ok("get_bill", {{"id", first}});
  EXPECT_EQ(bill["purchase_order_id"], id);
  EXPECT_EQ(bill["reference_number"], "INV-77");
  EXPECT_EQ(bill["subtotal"], 24);
  EXPECT_EQ(bill["tax_amount"], 2.4);  // 24 / 60 of the order's 6
  ASSERT_EQ(bill["line_items"].size(), 1u);
  // With no account named on the request, the widget line falls to the account found by its system
  // role, so the check does not depend on an account id or number.
  EXPECT_EQ(bill["line_items"][0]["account_id"],
            integer("SELECT id FROM accounts WHERE system_role = 'cost_of_goods_sold'"));
  EXPECT_DOUBLE_EQ(on_hand(widget), 10);  // the receipt, never the bill, moved the stock
  EXPECT_EQ(integer("SELECT COUNT(*) FROM stock_adjustments WHERE reference_type = 'bill'"), 0);
  EXPECT_EQ(text("SELECT notes FROM purchase_order_receipts WHERE bill_id = ?1", first),
            "Received with the vendor's invoice");
  EXPECT_DOUBLE_EQ(real("SELECT received_quantity FROM purchase_order_line_items WHERE id = ?1", w), 10);
  EXPECT_DOUBLE_EQ(real("SELECT billed_quantity FROM purchase_order_line_items WHERE id = ?1", w), 6);
  EXPECT_EQ(load(id)["status"], "partial");  // the freight is still to come

  // The rest, without naming lines: 4 widgets (already in) and the freight, received with it.
  const auto second = ok("bill_purchase_order", {{"request", bill_request(id, {})}}).get<std::int64_t>();
  // An empty list of lines means everything still unbilled: 4 widgets at 4 and the freight at 20
  // make 36. Its tax is 36 / 60 of 6, so 3.6, and with the 2.4 of the first bill the order's 6 is
  // used up exactly.
  bill = ok("get_bill", {{"id", second}});
  EXPECT_EQ(bill["subtotal"], 36);
  EXPECT_EQ(bill["total"], 39.6);
  // Receiving with a bill stops at what is outstanding. All 10 widgets were already in, so only
  // the freight is added and the stock stays at 10.
  EXPECT_DOUBLE_EQ(on_hand(widget), 10);
  EXPECT_DOUBLE_EQ(real("SELECT received_quantity FROM purchase_order_line_items WHERE id = ?1", f), 1);
  EXPECT_EQ(load(id)["status"], "received");
  EXPECT_EQ(refused("bill_purchase_order", {{"request", bill_request(id, {})}}),
            "Validation error: There is nothing left to bill on this purchase order.");
  const json receipts = ok("get_purchase_order_receipts", {{"poId", id}});
  // One receipt came from receiving directly and one from each bill. The size is asserted because
  // the lines below index into the list.
  ASSERT_EQ(receipts.size(), 3u);
  EXPECT_EQ(receipts[0]["bill_id"], second);  // same date: the later receipt first
  EXPECT_EQ(receipts[2]["items"][0]["description"], "Widget");
  EXPECT_EQ(receipts[2]["items"][0]["quantity_received"], 4);
}

// With 4 of 10 widgets received, 6 remain, and each refused request must leave the footprint as it
// was.
TEST_F(PurchaseOrdersTest, ReceivingRefusalsWriteNothing) {
  const auto id = create(order(acme, {line("Widget", 10, 4, {{"product_id", widget}})}));
  const auto other = create(order(acme, {line("Other", 5, 1)}));
  const auto w = line_id(id, 0);
  receive(id, {{w, 4}});
  const auto before = footprint();
  struct Case {
    const char* what;
    json request;
    const char* answer;
  };
  // Receiving allows no slack: one millionth over the 6 left is refused. Quantities are summed per
  // line before the check, so 4 and 4 on one line count as 8 even though each would fit alone.
  const std::vector<Case> cases = {
      {"over the remainder", receive_request(id, {{w, 6.000001}}),
       "Validation error: Cannot receive 6.000001 items. Only 6 remaining to receive."},
      {"one line twice, summed", receive_request(id, {{w, 4}, {w, 4}}),
       "Validation error: Cannot receive 8 items. Only 6 remaining to receive."},
      {"a line of another order", receive_request(id, {{line_id(other, 0), 1}}),
       "Validation error: That line is not on this purchase order"},
      {"a line that does not exist", receive_request(id, {{4242, 1}}),
       "Not found: Purchase order line 4242 not found"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refused("receive_purchase_order_items", {{"request", c.request}}), c.answer) << c.what;
    EXPECT_EQ(footprint(), before) << c.what;
  }
  ok("update_purchase_order_status", {{"id", id}, {"status", "cancelled"}});
  // Cancelling changes the order itself, so the earlier footprint no longer applies and a new one
  // is taken before the last refusal.
  const auto cancelled = footprint();
  EXPECT_EQ(refused("receive_purchase_order_items", {{"request", receive_request(id, {{w, 1}})}}),
            "Validation error: This purchase order was cancelled; it cannot be received.");
  EXPECT_EQ(footprint(), cancelled);
}

// The status follows the received totals over the whole order: sent while nothing is in, partial
// once something is, received when no line has anything left.
TEST_F(PurchaseOrdersTest, ReceivingMovesStatusByTheReceivedTotals) {
  const auto id = create(order(acme, {line("Widget", 10, 4, {{"product_id", widget}}), line("Manual", 2, 1)}));
  receive(id, {{line_id(id, 0), 0}});  // nothing received: an empty receipt, status unchanged
  EXPECT_EQ(load(id)["status"], "sent");
  EXPECT_EQ(count("purchase_order_receipt_items"), 0);
  receive(id, {{line_id(id, 1), 2}});  // a line without a product: no stock move
  EXPECT_EQ(load(id)["status"], "partial");
  EXPECT_EQ(count("stock_adjustments"), 0);
  receive(id, {{line_id(id, 0), 10}});  // exactly the remainder
  EXPECT_EQ(load(id)["status"], "received");
  EXPECT_DOUBLE_EQ(on_hand(widget), 10);
  // An order without lines has nothing outstanding, so even an empty receipt completes it.
  const auto empty = create(order(acme, {}));
  receive(empty, {});
  EXPECT_EQ(load(empty)["status"], "received");
}

// Covers how far billing may go past the order, and which orders can be billed whatever their
// received quantity.
TEST_F(PurchaseOrdersTest, BillingRefusalsAndLimits) {
  const auto id = create(order(acme, {line("Widget", 10, 1)}, {{"status", "draft"}}));
  const auto other = create(order(acme, {line("Other", 1, 1)}));
  const auto w = line_id(id, 0);
  const auto before = footprint();
  struct Case {
    const char* what;
    json request;
    const char* answer;
  };
  const std::vector<Case> cases = {
      {"over by more than the slack", bill_request(id, {{w, 10.001}}),
       "Validation error: Cannot bill 10.001 of \"Widget\" — only 10 of the 10 ordered is still unbilled. "
       "Change the order if the vendor is invoicing more."},
      {"one line twice, summed", bill_request(id, {{w, 6}, {w, 6}}),
       "Validation error: Cannot bill 12 of \"Widget\" — only 10 of the 10 ordered is still unbilled. "
       "Change the order if the vendor is invoicing more."},
      {"a line of another order", bill_request(id, {{line_id(other, 0), 1}}),
       "Validation error: That line is not on this purchase order"},
      {"nothing above zero", bill_request(id, {{4242, 0}, {w, -1}}),
       "Validation error: There is nothing left to bill on this purchase order."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refused("bill_purchase_order", {{"request", c.request}}), c.answer) << c.what;
    EXPECT_EQ(footprint(), before) << c.what;
  }
  // Converting bills only what is received and not yet billed. Nothing has arrived on this order,
  // so there is nothing to convert although all 10 are unbilled.
  EXPECT_EQ(refused("convert_purchase_order_to_bill",
                    {{"request", {{"purchase_order_id", id}, {"bill_date", "2024-06-12"}, {"due_date", "2024-07-12"}}}}),
            "Validation error: Everything received on this purchase order has already been billed.");
  // A draft order can be billed; within the slack counts as what is left.
  ok("bill_purchase_order", {{"request", bill_request(id, {{w, 10.0004}}, false)}});
  // Billing without receiving leaves the status alone, because the status depends on receipts and
  // not on billed quantities.
  EXPECT_EQ(load(id)["status"], "draft");
  ok("update_purchase_order_status", {{"id", other}, {"status", "cancelled"}});
  EXPECT_EQ(refused("bill_purchase_order", {{"request", bill_request(other, {})}}),
            "Validation error: This purchase order was cancelled; it cannot be billed.");
}

// The vendor's default expense account takes the place of the cost of goods sold account seen for
// a vendor without one.
TEST_F(PurchaseOrdersTest, BillingTakesTheVendorsAccountAndSharesTheTax) {
  const auto supplies = integer("SELECT id FROM accounts WHERE account_number = '6400'");
  const auto office = vendor("Office Co", {{"default_expense_account_id", supplies}});
  const auto id = create(order(office, {line("Paper", 4, 25), line("Ink", 4, 25)}, {{"tax_amount", 16}}));
  const auto bill_id =
      ok("bill_purchase_order", {{"request", bill_request(id, {{line_id(id, 0), 2}}, false)}}).get<std::int64_t>();
  const json bill = ok("get_bill", {{"id", bill_id}});
  // Two units of paper at 25 are 50 of the order's 200, so the bill takes 50 / 200 of the 16 in
  // tax, which is 4, for a total of 54.
  EXPECT_EQ(bill["tax_amount"], 4);
  EXPECT_EQ(bill["total"], 54);
  EXPECT_EQ(bill["line_items"][0]["account_id"], supplies);
  EXPECT_EQ(count("purchase_order_receipts"), 0);  // receive: false

  // The received part only, never receiving more.
  receive(id, {{line_id(id, 1), 3}});
  const auto converted = ok("convert_purchase_order_to_bill",
                            {{"request", {{"purchase_order_id", id}, {"bill_date", "2024-06-20"}, {"due_date", "2024-07-20"}}}})
                             .get<std::int64_t>();
  const json second = ok("get_bill", {{"id", converted}});
  // Paper has 2 billed and none received, so it offers nothing to convert and gets no line. Ink
  // has 3 received and none billed, so its 3 make up the whole bill.
  ASSERT_EQ(second["line_items"].size(), 1u);
  EXPECT_EQ(second["line_items"][0]["description"], "Ink");
  EXPECT_EQ(second["line_items"][0]["quantity"], 3);
  // The one receipt is the explicit one above; converting adds none.
  EXPECT_EQ(count("purchase_order_receipts"), 1);
}

TEST_F(PurchaseOrdersTest, VoidingOrDeletingABillGivesItsQuantityBack) {
  // Two lines alike in product, description and price: each bill line lands on the first with room.
  const auto id = create(order(acme, {line("Widget", 5, 4, {{"product_id", widget}}),
                                      line("Widget", 5, 4, {{"product_id", widget}}), line("Sample", 3, 0)}));
  const auto a = line_id(id, 0);
  const auto b = line_id(id, 1);
  const auto s = line_id(id, 2);
  // These two bills differ in what they owe: this one comes to 5 × 4 + 2 × 4 = 28, while the
  // samples at a price of 0 make a bill of nothing. That difference decides which is voided and
  // which can be deleted.
  const auto posted = ok("bill_purchase_order", {{"request", bill_request(id, {{a, 5}, {b, 2}}, false)}}).get<std::int64_t>();
  const auto free = ok("bill_purchase_order", {{"request", bill_request(id, {{s, 3}}, false)}}).get<std::int64_t>();
  auto billed = [&](std::int64_t line) {
    return real("SELECT billed_quantity FROM purchase_order_line_items WHERE id = ?1", line);
  };
  EXPECT_DOUBLE_EQ(billed(b), 2);

  ok("void_bill", {{"id", posted}});
  // The voided 5 and 2 go back to two lines that look the same, so both counters must reach 0.
  // Giving all 7 to the first line would leave the second at 2.
  EXPECT_DOUBLE_EQ(billed(a), 0);
  EXPECT_DOUBLE_EQ(billed(b), 0);
  // The samples were billed on the other bill, so voiding this one must not touch them.
  EXPECT_DOUBLE_EQ(billed(s), 3);

  // A bill of nothing owed never reached the books, so it may be deleted.
  ok("delete_bill", {{"id", free}});
  EXPECT_DOUBLE_EQ(billed(s), 0);
  // What was given back can be billed again.
  ok("bill_purchase_order", {{"request", bill_request(id, {}, false)}});
  // The empty request picks up the full 5, 5 and 3, which shows that nothing of the voided or
  // deleted bill still counts as billed.
  EXPECT_DOUBLE_EQ(billed(a), 5);
  EXPECT_DOUBLE_EQ(billed(b), 5);
  EXPECT_DOUBLE_EQ(billed(s), 3);
}

}  // namespace
}  // namespace velquorn::test
