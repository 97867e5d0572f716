// Writing, reading, changing, status, numbering, listing and deleting purchase orders.
#include <fmt/format.h>

#include "purchase_orders/purchase_orders_fixture.h"

namespace velquorn::test {
namespace {

// The values sent are chosen to differ from the ones expected back: line orders 5 and 7 become 0
// and 1, and the received 5 and billed 3 become 0. Goods count as received or billed only through
// their own commands, not through what a new order claims.
TEST_F(PurchaseOrdersTest, CreateStoresTheOrderAsSentWithLinesRenumberedAndNothingReceived) {
  // order() would work out a total of 40 + 3 = 43; the 999 given here replaces it, which shows
  // that the command does not recompute totals.
  json o = order(acme, {line("Widget", 10, 4, {{"product_id", widget}, {"line_order", 5},
                                               {"received_quantity", 5}, {"billed_quantity", 3},
                                               {"vendor_item_number", "AC-1"},
                                               {"attributes", {{{"label", "Colour"}, {"value", "Red"}},
                                                               {{"label", " "}, {"value", ""}}}}}),
                        line("Bolts", 2, 1.5, {{"line_order", 7}, {"attributes", {{{"label", ""}, {"value", " "}}}}})},
                 {{"total", 999}, {"status", "draft"}});  // totals are stored as sent
  const auto id = create(o);
  const json got = load(id);
  EXPECT_EQ(got["po_number"], "PO-0001");
  EXPECT_EQ(got["vendor_name"], "Acme Supply");
  EXPECT_EQ(got["status"], "draft");
  EXPECT_EQ(got["total"], 999);
  EXPECT_TRUE(got["expected_date"].is_null());
  ASSERT_EQ(got["line_items"].size(), 2u);
  const json& w = got["line_items"][0];
  EXPECT_EQ(w["line_order"], 0);
  EXPECT_EQ(w["received_quantity"], 0);
  EXPECT_EQ(w["billed_quantity"], 0);
  EXPECT_EQ(w["product_name"], "Widget");
  // The second pair had a blank label and an empty value, so it is dropped and only Colour
  // remains.
  EXPECT_EQ(w["attributes"], json::parse(R"([{"label":"Colour","value":"Red"}])"));
  EXPECT_EQ(got["line_items"][1]["line_order"], 1);
  // Bolts had nothing but a blank pair. The column then holds no text at all, yet the reply still
  // gives an empty array, so a reader of the reply need not handle null.
  EXPECT_EQ(got["line_items"][1]["attributes"], json::array());
  EXPECT_TRUE(text("SELECT attributes FROM purchase_order_line_items WHERE description = 'Bolts'") ==
              std::nullopt);
  // Every key of the reply, in the record's order.
  std::vector<std::string> keys;
  for (auto it = got.begin(); it != got.end(); ++it) keys.push_back(it.key());
  // A key added to or dropped from the reply changes this number, so the count has to be updated
  // along with the record.
  EXPECT_EQ(keys.size(), 20u);
}

TEST_F(PurchaseOrdersTest, MalformedOrdersAreRefusedAndWriteNothing) {
  struct Case {
    const char* what;
    std::function<void(json&)> spoil;
  };
  // Each entry breaks one thing in an order that is otherwise valid, so a refusal can only come
  // from that one change.
  const std::vector<Case> cases = {
      {"line without received_quantity", [](json& o) { o["line_items"][0].erase("received_quantity"); }},
      {"line without description", [](json& o) { o["line_items"][0].erase("description"); }},
      {"status with a capital", [](json& o) { o["status"] = "Sent"; }},
      {"unknown status", [](json& o) { o["status"] = "closed"; }},
      {"no po_number", [](json& o) { o.erase("po_number"); }},
  };
  // Taken before the first attempt and compared after the missing-product case, so one comparison
  // covers all the refusals in between.
  const auto before = footprint();
  for (const auto& c : cases) {
    json o = order(acme, {line("Widget", 1, 1)});
    c.spoil(o);
    EXPECT_FALSE(refused("create_purchase_order", {{"order", o}}).empty()) << c.what;
  }
  // A product that does not exist is named, and nothing is written.
  EXPECT_EQ(refused("create_purchase_order", {{"order", order(acme, {line("Gone", 1, 1, {{"product_id", 9999}})})}}),
            "Not found: Product 9999 not found");
  EXPECT_EQ(footprint(), before);
  const auto id = create(order(acme, {line("Widget", 1, 1)}));
  json dup = order(acme, {line("Widget", 1, 1)});
  // order() has already asked for the next free number, so the first order's number is copied over
  // it to force the clash.
  dup["po_number"] = load(id)["po_number"];
  EXPECT_NE(refused("create_purchase_order", {{"order", dup}}).find("Another record already has this"), std::string::npos);
  EXPECT_EQ(count("purchase_orders"), 1);
  EXPECT_EQ(refused("get_purchase_order", {{"id", 7}}), "Not found: Purchase order 7 not found");
}

// The edit starts from a loaded order, as a client would do it, so the lines that stay carry their
// stored ids and are recognised as existing ones.
TEST_F(PurchaseOrdersTest, UpdateRewritesTheOrderButKeepsItsNumberAndRenumbersTheLines) {
  const auto id = create(order(acme, {line("A", 1, 1), line("B", 2, 1), line("C", 3, 1)}, {{"notes", "n"}}));
  json o = load(id);
  o["po_number"] = "PO-9999";
  o["status"] = "received";
  // A key left out of an update clears the field: the notes "n" read back as null below.
  o.erase("notes");
  o["line_items"].erase(1);  // B, nothing received: removed
  o["line_items"].push_back(line("D", 4, 1, {{"id", 424242}}));  // an id of no line here: new
  ok("update_purchase_order", {{"order", o}});
  const json got = load(id);
  EXPECT_EQ(got["po_number"], "PO-0001");
  EXPECT_EQ(got["status"], "received");
  EXPECT_TRUE(got["notes"].is_null());
  ASSERT_EQ(got["line_items"].size(), 3u);
  // Lines are numbered by their place in the array sent: A stays 0, C moves from 2 to 1, and D,
  // sent with 0, becomes 2.
  for (int n = 0; n < 3; ++n) EXPECT_EQ(got["line_items"][n]["line_order"], n);
  EXPECT_EQ(got["line_items"][2]["description"], "D");
  // order() builds an order without an id, which is enough to have the update refused.
  EXPECT_EQ(refused("update_purchase_order", {{"order", order(acme, {})}}),
            "Validation error: Purchase order ID required");
}

// A line's quantity may not fall below the larger of its received and billed quantities. With 3
// received and 2 billed the floor is 3, not the sum of 5.
TEST_F(PurchaseOrdersTest, ReceivedAndBilledLinesAreProtectedOnUpdate) {
  const auto id = create(order(acme, {line("Widget", 10, 4), line("Spare", 1, 1)}));
  receive(id, {{line_id(id, 0), 3}});
  ok("bill_purchase_order", {{"request", bill_request(id, {{line_id(id, 0), 2}}, false)}});
  // Read after the receipt and the bill, so their own writes are part of the baseline.
  const auto before = footprint();

  json o = load(id);
  o["line_items"].erase(0);
  EXPECT_EQ(refused("update_purchase_order", {{"order", o}}),
            "Validation error: \"Widget\" has already been received or billed, so it can't be removed "
            "from the order.");
  struct Case {
    double quantity;
    bool accepted;
  };
  // 2.9999 is short by 0.0001 and refused, while 2.9999999999 is short by only 1e-10 and passes as
  // rounding noise. The refused case has to stay first: an accepted update may alter the
  // footprint, and `before` would no longer match.
  for (const auto& c : {Case{2.9999, false}, Case{2.9999999999, true}, Case{3, true}}) {
    json edit = load(id);
    edit["line_items"][0]["quantity"] = c.quantity;
    if (c.accepted) {
      ok("update_purchase_order", {{"order", edit}});
    } else {
      EXPECT_EQ(refused("update_purchase_order", {{"order", edit}}),
                "Validation error: \"Widget\": 3 already received or billed, so the quantity can't "
                "be less than that.");
      EXPECT_EQ(footprint(), before) << "a refused update changed something";
    }
  }
  // Billed beyond received: the billed quantity is the floor.
  const auto other = create(order(acme, {line("Gadget", 10, 1)}));
  ok("bill_purchase_order", {{"request", bill_request(other, {{line_id(other, 0), 4}}, false)}});
  json edit = load(other);
  // Nothing was received on this order, so 3.5 can only be refused because of the 4 billed.
  edit["line_items"][0]["quantity"] = 3.5;
  EXPECT_NE(refused("update_purchase_order", {{"order", edit}}).find(": 4 already"), std::string::npos);
}

TEST_F(PurchaseOrdersTest, StatusWordsAreReadInAnyCaseAndUnknownWordsAreRefused) {
  const auto id = create(order(acme, {line("Widget", 1, 1)}, {{"status", "draft"}}));
  struct Case {
    const char* word;
    const char* stored;  // nullptr: refused
  };
  // Case is forgiven but spelling and spaces are not: "canceled" with one l, a leading space and
  // the empty word are all refused.
  for (const auto& c : {Case{"SENT", "sent"}, Case{"Cancelled", "cancelled"}, Case{"draft", "draft"},
                        Case{"canceled", nullptr}, Case{" sent", nullptr}, Case{"", nullptr}}) {
    // The cases share one order and the accepted ones change it, so the status is read afresh
    // before each attempt; a refusal must leave exactly that value.
    const auto was = text("SELECT status FROM purchase_orders WHERE id = ?1", id);
    if (c.stored) {
      ok("update_purchase_order_status", {{"id", id}, {"status", c.word}});
      EXPECT_EQ(text("SELECT status FROM purchase_orders WHERE id = ?1", id), c.stored) << c.word;
    } else {
      EXPECT_NE(refused("update_purchase_order_status", {{"id", id}, {"status", c.word}})
                    .find("is not a purchase order status"),
                std::string::npos)
          << c.word;
      EXPECT_EQ(text("SELECT status FROM purchase_orders WHERE id = ?1", id), was) << c.word;
    }
  }
  // An order that does not exist: nothing to set, nothing said.
  ok("update_purchase_order_status", {{"id", 4242}, {"status", "sent"}});
}

TEST_F(PurchaseOrdersTest, NextNumberIsOneAboveTheHighestPoNumber) {
  struct Case {
    std::vector<const char*> on_file;
    const char* next;
  };
  // Four digits are a minimum width, so PO-12345 leads to PO-12346. The prefix matches in either
  // case, digits are read up to the first other character (PO-12A counts as 12), PO-ABC counts as
  // nothing, and X-99 is ignored for its prefix.
  const std::vector<Case> cases = {{{}, "PO-0001"},
                                   {{"PO-0009", "PO-0010"}, "PO-0011"},
                                   {{"PO-12345"}, "PO-12346"},
                                   {{"PO-ABC"}, "PO-0001"},
                                   {{"po-0042"}, "PO-0043"},
                                   {{"PO-12A", "X-99"}, "PO-0013"}};
  for (const auto& c : cases) {
    // Numbers left from the previous case would raise the highest one, so each case starts with no
    // orders.
    exec("DELETE FROM purchase_orders");
    for (const char* n : c.on_file) {
      json o = order(acme, {});
      o["po_number"] = n;
      create(o);
    }
    EXPECT_EQ(ok("get_next_po_number"), c.next);
  }
}

// Newest order date comes first. Orders b and c share a date, and c, created later, is listed
// before b.
TEST_F(PurchaseOrdersTest, ListFiltersSortsAndCountsQuantities) {
  const auto globex = vendor("Globex");
  const auto a = create(order(acme, {line("A", 4, 1), line("B", 6, 1)}, {{"order_date", "2024-05-01"}}));
  const auto b = create(order(globex, {}, {{"order_date", "2024-06-01"}, {"status", "partial"}}));
  const auto c = create(order(acme, {line("C", 1, 1)}, {{"order_date", "2024-06-01"}, {"status", "draft"}}));
  // Receiving 4 of the 10 ordered turns order a from sent to partial, which is why it appears
  // beside b under that filter.
  receive(a, {{line_id(a, 0), 4}});
  auto ids = [](const json& list) {
    std::vector<std::int64_t> out;
    for (const auto& r : list) out.push_back(r["id"].get<std::int64_t>());
    return out;
  };
  EXPECT_EQ(ids(ok("get_purchase_orders", {{"filter", json::object()}})), (std::vector<std::int64_t>{c, b, a}));
  const json all = ok("get_purchase_orders", {{"filter", json::object()}});
  EXPECT_EQ(all[2]["items_received"], 4);
  EXPECT_EQ(all[2]["items_ordered"], 10);
  // Order b has no lines; its quantity must come out as 0, not null.
  EXPECT_EQ(all[1]["items_ordered"], 0);
  struct Case {
    json filter;
    std::vector<std::int64_t> want;
  };
  // Both date limits include the day itself. The status filter is matched exactly, so "Partial"
  // finds nothing, although the status command accepts any case. Pages count from 1: with one
  // order per page, page 2 of c, b, a is b.
  const std::vector<Case> cases = {{{{"vendor_id", acme}}, {c, a}},
                                   {{{"status", "partial"}}, {b, a}},
                                   {{{"status", "Partial"}}, {}},
                                   {{{"date_from", "2024-06-01"}}, {c, b}},
                                   {{{"date_to", "2024-05-01"}}, {a}},
                                   {{{"date_to", ""}}, {c, b, a}},  // a cleared date is none
                                   {{{"vendor_id", acme}, {"status", "draft"}}, {c}},
                                   {{{"page", 2}, {"per_page", 1}}, {b}}};
  for (const auto& k : cases)
    EXPECT_EQ(ids(ok("get_purchase_orders", {{"filter", k.filter}})), k.want) << k.filter.dump();
  // The draft c is not open; the two partly received orders are.
  EXPECT_EQ(ids(ok("get_open_purchase_orders")), (std::vector<std::int64_t>{b, a}));
}

TEST_F(PurchaseOrdersTest, DeleteRemovesAnOrderWithoutReceiptsOrBillsAndRefusesTheOthers) {
  const auto received = create(order(acme, {line("A", 4, 1)}));
  receive(received, {{line_id(received, 0), 1}});
  const auto billed = create(order(acme, {line("B", 4, 1)}));
  // The bill names no lines and receives nothing, yet its existence alone must block the deletion.
  ok("bill_purchase_order", {{"request", bill_request(billed, {}, false)}});
  const auto before = footprint();
  EXPECT_EQ(refused("delete_purchase_order", {{"id", received}}),
            "Validation error: Cannot delete purchase order with existing receipts. Mark as cancelled instead.");
  EXPECT_NE(refused("delete_purchase_order", {{"id", billed}}).find("billed"), std::string::npos);
  EXPECT_EQ(footprint(), before);

  const auto cancelled = create(order(acme, {line("C", 1, 1), line("D", 1, 1)}, {{"status", "cancelled"}}));
  ok("delete_purchase_order", {{"id", cancelled}});
  // The lines have to go together with their order, so both tables are checked.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM purchase_orders WHERE id = ?1", cancelled), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM purchase_order_line_items WHERE purchase_order_id = ?1", cancelled), 0);
  // Deleting an order that does not exist is no error.
  ok("delete_purchase_order", {{"id", 4242}});
}

}  // namespace
}  // namespace velquorn::test
