// Invoicing a sales order in part or in full, voiding such an invoice, and the refusals that
// leave the order and the books as they were.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "sales_orders/sales_orders_fixture.h"

namespace velquorn::test {
namespace {

class InvoicingTest : public SalesOrdersTest {
 protected:
  void SetUp() override {
    SalesOrdersTest::SetUp();
    placed = create_order(order({line("Crates", 10, 5, {{"tax_amount", 4}}), line("Pallets", 5, 20)},
                                {{"freight_amount", 0}, {"notes", "Leave at dock"}, {"ship_via", "Truck"}}));
    id = placed["id"].get<std::int64_t>();
    crates = placed["line_items"][0]["id"].get<std::int64_t>();
    pallets = placed["line_items"][1]["id"].get<std::int64_t>();
  }
  double invoiced(std::int64_t line) {
    return real("SELECT quantity_invoiced FROM sales_order_line_items WHERE id = ?1", line);
  }
  std::string status() { return *text("SELECT status FROM sales_orders WHERE id = ?1", id); }
  // What a refused request must leave as it was.
  std::string snapshot() {
    return fmt::format("{}/{}/{}/{}/{}", count("invoices"), count("journal_entries"), invoiced(crates),
                       invoiced(pallets), status());
  }

  json placed;
  std::int64_t id = 0;
  std::int64_t crates = 0;
  std::int64_t pallets = 0;
};

TEST_F(InvoicingTest, PartThenTheRestThenAVoidReopensTheOrder) {
  const auto first = invoice_order(id, {{crates, 4}});
  EXPECT_EQ(first["status"], "sent");
  EXPECT_EQ(first["sales_order_id"], id);
  EXPECT_EQ(first["ship_via"], "Truck");
  EXPECT_EQ(first["notes"], "Leave at dock");
  ASSERT_EQ(first["line_items"].size(), 1u);
  EXPECT_DOUBLE_EQ(first["line_items"][0]["quantity"].get<double>(), 4);
  EXPECT_DOUBLE_EQ(first["line_items"][0]["tax_amount"].get<double>(), 1.6);  // 4 of 10 of the 4.00 tax
  EXPECT_EQ(first["line_items"][0]["sales_order_line_item_id"], crates);
  EXPECT_DOUBLE_EQ(first["total"].get<double>(), 21.6);
  EXPECT_GT(count("journal_entries"), 0);  // invoicing records the sale
  EXPECT_DOUBLE_EQ(invoiced(crates), 4);
  EXPECT_EQ(status(), "partially_invoiced");

  const auto rest = invoice_order(id);  // everything still uninvoiced, in line order
  ASSERT_EQ(rest["line_items"].size(), 2u);
  EXPECT_DOUBLE_EQ(rest["line_items"][0]["quantity"].get<double>(), 6);
  EXPECT_DOUBLE_EQ(rest["line_items"][1]["quantity"].get<double>(), 5);
  EXPECT_EQ(status(), "closed");
  EXPECT_EQ(refuse_invoice(id, {}), "Validation error: There is nothing left to invoice on this order.");

  const auto refs = ok("get_sales_order_invoice_refs", {{"id", id}});
  EXPECT_EQ(refs, json::array({json::array({first["id"], first["invoice_number"]}),
                               json::array({rest["id"], rest["invoice_number"]})}));
  EXPECT_EQ(ok("get_sales_order_invoices", {{"id", id}}), json::array({first["id"], rest["id"]}));
  EXPECT_EQ(ok("get_sales_order_invoice_refs", {{"id", 9999}}), json::array());

  ok("void_invoice", {{"id", rest["id"]}});
  EXPECT_DOUBLE_EQ(invoiced(crates), 4);
  EXPECT_DOUBLE_EQ(invoiced(pallets), 0);
  EXPECT_EQ(status(), "partially_invoiced");
  ok("void_invoice", {{"id", first["id"]}});
  EXPECT_EQ(status(), "open");
}

// An order invoiced a unit at a time: each invoice takes the tax its units add to the line's,
// so the parts sum to the order's tax; the freight is billed once; and the invoice of the rest
// totals what the list said was left to invoice, to the cent.
TEST_F(InvoicingTest, EachPartTakesTheOrdersRemainingShareToTheCent) {
  const auto o = create_order(order({line("Widgets", 3, 3.30, {{"tax_amount", 1}}), line("Bolts", 1, 10)},
                                    {{"discount_percent", 10}, {"freight_amount", 7.5}}));
  const auto oid = o["id"].get<std::int64_t>();
  const auto widgets = o["line_items"][0]["id"].get<std::int64_t>();
  ASSERT_DOUBLE_EQ(o["total"].get<double>(), 26.41);  // 19.90 - 1.99 + 7.50 + 1.00
  auto left = [&] {
    for (const auto& r : ok("get_sales_orders", {{"filter", json::object()}}))
      if (r["id"] == oid) return r["uninvoiced_total"].get<double>();
    return -1.0;
  };
  EXPECT_DOUBLE_EQ(left(), 26.41);

  std::vector<json> invoices;
  invoices.push_back(invoice_order(oid, {{widgets, 1}}));
  invoices.push_back(invoice_order(oid, {{widgets, 1}}));
  const double rest_left = left();
  invoices.push_back(invoice_order(oid));
  EXPECT_DOUBLE_EQ(left(), 0);

  std::vector<double> taxes, freights;
  double totals = 0;
  for (const auto& inv : invoices) {
    taxes.push_back(inv["tax_amount"].get<double>());
    freights.push_back(inv["freight_amount"].get<double>());
    totals += inv["total"].get<double>();
  }
  EXPECT_EQ(taxes, (std::vector<double>{0.33, 0.34, 0.33}));
  EXPECT_EQ(freights, (std::vector<double>{7.5, 0, 0}));
  EXPECT_DOUBLE_EQ(invoices[2]["total"].get<double>(), rest_left);
  EXPECT_DOUBLE_EQ(rest_left, 12.30);  // 3.30 + 10 - 1.33 + 0.33
  EXPECT_NEAR(totals, 26.41, 0.001);

  // The invoice that billed the freight voided, the next invoice of the order bills it again.
  ok("void_invoice", {{"id", invoices[0]["id"]}});
  EXPECT_DOUBLE_EQ(left(), 3.30 - 0.33 + 0.33 + 7.5);
  EXPECT_DOUBLE_EQ(invoice_order(oid)["freight_amount"].get<double>(), 7.5);
}

// Each part's own 10 % of 0.33 rounds to 0.03, three of them to 0.09 against the order's 0.10 of
// 0.99: the part that completes the order takes the cent, also when saved again, and again after a
// part before it is voided and billed anew. The list's figure of what is left is that part's total.
TEST_F(InvoicingTest, ThePartThatCompletesTheOrderSquaresItsDiscount) {
  const auto o = create_order(order({line("Washers", 3, 0.33)}, {{"discount_percent", 10}}));
  const auto oid = o["id"].get<std::int64_t>();
  const auto washers = o["line_items"][0]["id"].get<std::int64_t>();
  ASSERT_DOUBLE_EQ(o["discount_amount"].get<double>(), 0.10);
  const auto left = [&] {
    for (const auto& r : ok("get_sales_orders", {{"filter", json::object()}}))
      if (r["id"] == oid) return r["uninvoiced_total"].get<double>();
    return -1.0;
  };
  const auto discounts = [&] {
    return real("SELECT ROUND(SUM(discount_amount), 2) FROM invoices WHERE sales_order_id = ?1 AND status <> 'void'",
                oid);
  };
  const auto first = invoice_order(oid, {{washers, 1}});
  const auto second = invoice_order(oid, {{washers, 1}});
  EXPECT_DOUBLE_EQ(left(), 0.29);
  const auto last = invoice_order(oid);
  const std::vector<double> parts = {first["discount_amount"].get<double>(), second["discount_amount"].get<double>(),
                                     last["discount_amount"].get<double>()};
  EXPECT_EQ(parts, (std::vector<double>{0.03, 0.03, 0.04}));
  EXPECT_DOUBLE_EQ(last["total"].get<double>(), 0.29);
  EXPECT_DOUBLE_EQ(last["discount_percent"].get<double>(), 10);
  EXPECT_DOUBLE_EQ(discounts(), 0.10);
  EXPECT_DOUBLE_EQ(real("SELECT ROUND(SUM(total), 2) FROM invoices WHERE sales_order_id = ?1", oid),
                   o["total"].get<double>());

  // Saved again unchanged, the completing part keeps its share; an earlier part keeps its own.
  EXPECT_DOUBLE_EQ(ok("update_invoice", {{"invoice", last}})["discount_amount"].get<double>(), 0.04);
  EXPECT_DOUBLE_EQ(ok("update_invoice", {{"invoice", first}})["discount_amount"].get<double>(), 0.03);
  EXPECT_DOUBLE_EQ(discounts(), 0.10);

  // The second part voided and billed anew: the new part completes the order and what is left of
  // its discount is the part's own 0.03.
  ok("void_invoice", {{"id", second["id"]}});
  EXPECT_DOUBLE_EQ(left(), 0.30);
  EXPECT_DOUBLE_EQ(invoice_order(oid)["discount_amount"].get<double>(), 0.03);
  EXPECT_DOUBLE_EQ(discounts(), 0.10);
}

TEST_F(InvoicingTest, RefusalsComeInOrderAndWriteNothing) {
  const auto other = create_order(order({line("Other", 1, 1)}));
  const auto other_line = other["line_items"][0]["id"].get<std::int64_t>();
  invoice_order(id, {{crates, 4}});
  struct Case {
    const char* what;
    std::vector<std::pair<std::int64_t, double>> lines;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"more than remains",
       {{crates, 6.001}},
       "Validation error: Cannot invoice 6.001 of \"Crates\" — only 6 of the 10 ordered is still "
       "uninvoiced. Change the order if the customer wants more."},
      {"one line named twice, together more than remains",
       {{crates, 4}, {crates, 3}},
       "Validation error: Cannot invoice 7 of \"Crates\" — only 6 of the 10 ordered is still "
       "uninvoiced. Change the order if the customer wants more."},
      {"nothing above zero", {{crates, 0}, {pallets, -2}}, "Validation error: No quantities were selected to invoice."},
      {"another order's line, even at zero", {{other_line, 0}}, "Validation error: That line is not on this sales order"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = snapshot();
    EXPECT_EQ(refuse_invoice(id, c.lines), c.message);
    EXPECT_EQ(snapshot(), before);
  }
  EXPECT_EQ(refused("create_invoice_from_sales_order", {{"request", {{"sales_order_id", 777}, {"invoice_date", "2024-06-10"}}}}),
            "Not found: Sales order 777 not found");
  EXPECT_FALSE(call("create_invoice_from_sales_order", {{"request", {{"sales_order_id", id}}}}).ok);

  // The invoice core's own refusal (a number already used) leaves the order untouched too.
  const auto used = invoice_order(id, {{pallets, 1}})["invoice_number"];
  const auto before = snapshot();
  EXPECT_FALSE(call("create_invoice_from_sales_order",
                    {{"request", {{"sales_order_id", id}, {"invoice_date", "2024-06-10"},
                                  {"invoice_number", used},
                                  {"lines", json::array({{{"sales_order_line_item_id", crates}, {"quantity", 1}}})}}}})
                   .ok);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(InvoicingTest, HalfAThousandthOverTheRemainderIsTakenAsAllOfIt) {
  invoice_order(id, {{crates, 4}});
  invoice_order(id, {{crates, 6.0004}});
  EXPECT_DOUBLE_EQ(invoiced(crates), 10);
  EXPECT_EQ(status(), "partially_invoiced");  // the pallets are still open
}

TEST_F(InvoicingTest, GivenNumberAndDueDateAreUsedOtherwiseTheSeriesAndTheTerms) {
  exec(fmt::format("UPDATE customers SET payment_terms = 10 WHERE id = {}", acme));
  const auto given = invoice_order(id, {{crates, 1}}, {{"invoice_number", "SO-BILL-1"}, {"due_date", "2024-12-31"}});
  EXPECT_EQ(given["invoice_number"], "SO-BILL-1");
  EXPECT_EQ(given["due_date"], "2024-12-31");
  const auto automatic = invoice_order(id, {{crates, 1}});
  EXPECT_EQ(automatic["due_date"], "2024-06-20");
  EXPECT_NE(automatic["invoice_number"], "");
}

TEST_F(InvoicingTest, AnUntaxedOrderBillsTheCustomersRateOnItsTaxableLines) {
  const auto rate = tax_rate("County", 8);
  exec(fmt::format("UPDATE customers SET tax_rate_id = {} WHERE id = {}", rate, acme));
  exec("INSERT INTO products (name, unit_price, is_taxable) VALUES ('Gift card', 25, 0)");
  const auto gift = integer("SELECT MAX(id) FROM products");
  const auto o = create_order(order({line("Labour", 2, 50), line("Gift card", 1, 25, {{"product_id", gift}})}));
  const auto inv = invoice_order(o["id"].get<std::int64_t>());
  EXPECT_DOUBLE_EQ(inv["line_items"][0]["tax_amount"].get<double>(), 8);
  EXPECT_EQ(inv["line_items"][0]["tax_rate_id"], rate);
  EXPECT_DOUBLE_EQ(inv["line_items"][1]["tax_amount"].get<double>(), 0);
  EXPECT_DOUBLE_EQ(inv["total"].get<double>(), 133);

  exec(fmt::format("UPDATE customers SET tax_exempt = 1 WHERE id = {}", acme));
  const auto exempt = create_order(order({line("Labour", 1, 50)}));
  EXPECT_DOUBLE_EQ(invoice_order(exempt["id"].get<std::int64_t>())["tax_amount"].get<double>(), 0);
}

}  // namespace
}  // namespace velquorn::test
