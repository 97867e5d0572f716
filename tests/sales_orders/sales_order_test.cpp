// Sales orders: checks and totals, numbering, changing, closing short, cancelling, deleting, the
// list with what is left to invoice, and the printed order.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <tuple>
#include <vector>

#include "sales_orders/sales_orders_fixture.h"
#include "support/pdf_reading.h"
#include "support/downloaded.h"

namespace velquorn::test {
namespace {

// Groups the tests of the order itself, as opposed to its invoicing. The requests go through
// helpers inherited from SalesOrdersTest, while this class adds only a fingerprint of the order
// tables and two id readers. It holds no state of its own, so each test creates the orders it
// needs, and many expected numbers depend on how many orders that test has created so far.
class SalesOrderTest : public SalesOrdersTest {
 protected:
  // Fingerprint of the order tables, to be compared before and after a refused request. The two
  // counts catch a header or a line left behind. The sum of row_version is there for a change to
  // an existing order, which would leave both counts equal.
  std::string snapshot() {
    // SUM over an empty table is NULL in SQL, so COALESCE turns it into 0 and the fingerprint also
    // works before the first order exists.
    return fmt::format("{}/{}/{}", count("sales_orders"), count("sales_order_line_items"),
                       integer("SELECT COALESCE(SUM(row_version), 0) FROM sales_orders"));
  }
  std::int64_t id_of(const json& o) { return o["id"].get<std::int64_t>(); }
  // Takes the position in line_items, counted from 0, and gives the stored id that invoice_order
  // needs to name a line. The index must exist in the array.
  std::int64_t line_id(const json& o, std::size_t i) { return o["line_items"][i]["id"].get<std::int64_t>(); }
};

// Sends figures the server has to work out for itself (line order, invoiced quantity, status,
// total) with wrong values, and checks that the answer carries the server's own.
TEST_F(SalesOrderTest, TotalsAreRecomputedToCentsAndWhatThePageSentIsNotTrusted) {
  const auto o = create_order(order(
      {line("Goods", 1, 99.99, {{"tax_amount", 8.254}, {"quantity_invoiced", 1}, {"line_order", 5}}),
       line("Nuts", 3, 0.335, {{"line_order", 2}})},
      {{"discount_percent", 10}, {"freight_amount", 5}, {"status", "closed"}, {"total", 1}}));
  // The first order in an empty table gets SO-1001; other tests rely on this when they spell
  // numbers out.
  EXPECT_EQ(o["order_number"], "SO-1001");
  EXPECT_EQ(o["status"], "open");
  EXPECT_EQ(o["customer_name"], "Acme Supply");
  // The tax is brought to cents first, 8.254 to 8.25, and the line total is built from that: 99.99
  // + 8.25 = 108.24.
  EXPECT_DOUBLE_EQ(o["line_items"][0]["tax_amount"].get<double>(), 8.25);
  EXPECT_DOUBLE_EQ(o["line_items"][0]["line_total"].get<double>(), 108.24);
  EXPECT_DOUBLE_EQ(o["line_items"][0]["quantity_invoiced"].get<double>(), 0);
  // 3 × 0.335 is 1.005, half a cent that must round up to 1.01. Plain binary arithmetic can land
  // just below the half and give 1.00.
  EXPECT_DOUBLE_EQ(o["line_items"][1]["line_total"].get<double>(), 1.01);
  // The lines were sent with line_order 5 and 2, which would put the nuts first. Position in the
  // array decides instead, renumbered from 0.
  EXPECT_EQ(o["line_items"][0]["line_order"], 0);
  EXPECT_EQ(o["line_items"][1]["line_order"], 1);
  EXPECT_DOUBLE_EQ(o["subtotal"].get<double>(), 101);
  EXPECT_DOUBLE_EQ(o["discount_amount"].get<double>(), 10.1);
  EXPECT_DOUBLE_EQ(o["total"].get<double>(), 104.15);  // 101 - 10.10 + 5 + 8.25
  // Placing an order posts nothing to the journal; the invoice made from it does that.
  EXPECT_EQ(count("journal_entries"), 0);
}

// Follows the number series through deletions and through numbers typed by hand. Each expected
// value depends on the orders created above it, so inserting or removing a create_order call
// shifts the ones after it.
TEST_F(SalesOrderTest, NumbersFollowTheHighestInUseSoADeletionNeverRepeatsOne) {
  const auto a = create_order(order({line("A", 1, 1)}));
  const auto b = create_order(order({line("B", 1, 1)}));
  const auto c = create_order(order({line("C", 1, 1)}));
  EXPECT_EQ(c["order_number"], "SO-1003");
  // Deleting the first lowers the count of orders; the next number must still be free.
  ok("delete_sales_order", {{"id", id_of(a)}});
  // B and C remain, so a series based on the count of two orders would hand out SO-1003 again,
  // which C still holds. Going by the highest number gives SO-1004.
  EXPECT_EQ(create_order(order({line("D", 1, 1)}))["order_number"], "SO-1004");
  // Deleting the newest frees its number for the next order, which is then the only one with it.
  const auto e = create_order(order({line("E", 1, 1)}));
  ok("delete_sales_order", {{"id", id_of(e)}});
  EXPECT_EQ(create_order(order({line("F", 1, 1)}))["order_number"], "SO-1005");
  // A number of nothing but spaces counts as none given, so the series supplies one.
  EXPECT_EQ(create_order(order({line("G", 1, 1)}, {{"order_number", "   "}}))["order_number"], "SO-1006");
  // A number with visible characters is stored exactly as typed, including the spaces around it.
  EXPECT_EQ(create_order(order({line("H", 1, 1)}, {{"order_number", " A-1 "}}))["order_number"], " A-1 ");
  EXPECT_EQ(create_order(order({line("I", 1, 1)}, {{"order_number", "SO-0042-X"}}))["order_number"], "SO-0042-X");
  // Neither A-1 nor SO-0042-X moves the series: the highest number it follows is still G's
  // SO-1006.
  EXPECT_EQ(create_order(order({line("J", 1, 1)}))["order_number"], "SO-1007");
  (void)b;
}

// Each refused order is compared with a snapshot taken just before it. The order numbered TAKEN is
// created first, both to give the duplicate case something to collide with and to have stored data
// that a faulty refusal could disturb.
TEST_F(SalesOrderTest, RefusalsGiveTheirMessageAndWriteNothing) {
  create_order(order({line("A", 1, 1)}, {{"order_number", "TAKEN"}}));
  struct Case {
    const char* what;
    json order;
    std::string message;
  };
  // These cases compare the whole message. The allowance case is one cent over: 10 × 4 - 40.01 =
  // -0.01.
  const std::vector<Case> cases = {
      {"no lines", order({}), "Validation error: A sales order needs at least one line"},
      {"a line without quantity", order({line("A", 1, 1), line("B", 0, 1)}),
       "Validation error: Every line on a sales order needs a quantity greater than zero. To show an "
       "allowance, use a negative unit price."},
      {"allowances beyond the goods", order({line("Goods", 10, 4), line("Allowance", 1, -40.01)}),
       "Validation error: The allowances on this order come to more than the goods, so it totals less "
       "than nothing."},
      {"freight too large", order({line("A", 1, 1)}, {{"freight_amount", 1e300}}),
       "Validation error: Freight must be a number no larger than 999,999,999,999.99 either way"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = snapshot();
    EXPECT_EQ(refused("create_sales_order", {{"order", c.order}}), c.message);
    EXPECT_EQ(snapshot(), before);
  }
  // Here only the start of the message is compared. In the product case the first line is valid
  // and the second is not, so the unchanged snapshot shows that neither the header nor the good
  // line stays behind.
  for (const auto& [what, bad, start] : std::vector<std::tuple<const char*, json, const char*>>{
           {"a number in use", order({line("A", 1, 1)}, {{"order_number", "TAKEN"}}), "Validation error: "},
           {"a customer that does not exist", order({line("A", 1, 1)}, {{"customer_id", 999}}),
            "Not found: Customer 999 not found"},
           {"a line's product that does not exist",
            order({line("A", 1, 1), line("B", 1, 1, {{"product_id", 999}})}), "Validation error: "},
       }) {
    SCOPED_TRACE(what);
    const auto before = snapshot();
    EXPECT_TRUE(refused("create_sales_order", {{"order", bad}}).starts_with(start));
    EXPECT_EQ(snapshot(), before);
  }
  // The other side of the allowance limit: 40 - 40 is exactly zero, and that order is accepted.
  EXPECT_EQ(create_order(order({line("Goods", 10, 4), line("Allowance", 1, -40)}))["total"], 0.0);
  // An unknown status is refused with the offending word in the message, whereas a known one such
  // as "closed" is accepted and replaced by "open" on a new order.
  EXPECT_NE(refused("create_sales_order", {{"order", order({line("A", 1, 1)}, {{"status", "partly"}})}})
                .find("partly"),
            std::string::npos);
}

// Covers a successful rewrite, then refused ones, then the lock that the first invoice puts on the
// order. The refused attempts start from a copy of the saved order with one thing spoiled, so each
// refusal has one cause.
TEST_F(SalesOrderTest, AnOrderChangesOnlyWhileNothingOnItIsInvoiced) {
  auto o = create_order(order({line("A", 10, 2)}));
  // Replaces the whole list of lines. The invoiced quantity of 2 claimed here must come back as 0,
  // because only invoicing may raise it; otherwise the order would lock itself.
  o["line_items"] = json::array({line("B", 3, 5, {{"quantity_invoiced", 2}})});
  o["notes"] = "rewritten";
  const auto saved = ok("update_sales_order", {{"order", o}});
  EXPECT_EQ(saved["line_items"].size(), 1u);
  EXPECT_DOUBLE_EQ(saved["total"].get<double>(), 15);
  EXPECT_DOUBLE_EQ(saved["line_items"][0]["quantity_invoiced"].get<double>(), 0);
  EXPECT_EQ(saved["notes"], "rewritten");

  auto bad = saved;
  bad["line_items"] = json::array();
  auto before = snapshot();
  EXPECT_EQ(refused("update_sales_order", {{"order", bad}}),
            "Validation error: A sales order needs at least one line");
  EXPECT_EQ(snapshot(), before);
  bad = saved;
  bad["id"] = nullptr;
  EXPECT_EQ(refused("update_sales_order", {{"order", bad}}), "Validation error: Sales order ID required");
  bad["id"] = 4242;
  EXPECT_EQ(refused("update_sales_order", {{"order", bad}}), "Not found: Sales order 4242 not found");
  create_order(order({line("X", 1, 1)}, {{"order_number", "OTHER"}}));
  bad = saved;
  bad["order_number"] = "OTHER";
  // The snapshot is taken again because creating OTHER has just changed the counts.
  before = snapshot();
  EXPECT_TRUE(refused("update_sales_order", {{"order", bad}}).starts_with("Validation error: "));
  EXPECT_EQ(snapshot(), before);
  // The snapshot does not look at line texts, so this reads the stored description to show that
  // the refused updates left line B in place.
  EXPECT_EQ(text("SELECT description FROM sales_order_line_items WHERE sales_order_id = ?1", id_of(saved)), "B");

  // One of the three units is enough to lock the order.
  invoice_order(id_of(saved), {{line_id(saved, 0), 1}});
  // Reads the order afresh after invoicing, so that the notes are the only difference from what is
  // stored. The update is still refused, although the message speaks of lines: the lock covers the
  // whole order.
  auto notes_only = ok("get_sales_order", {{"id", id_of(saved)}});
  notes_only["notes"] = "just the notes";
  before = snapshot();
  EXPECT_EQ(refused("update_sales_order", {{"order", notes_only}}),
            "Validation error: This order has already been partly invoiced, so its lines can no longer "
            "be changed. Edit the invoice instead, or cancel the remaining quantity.");
  EXPECT_EQ(snapshot(), before);
}

// Walks orders through cancelled, closed and reopened, checking what each status still allows.
TEST_F(SalesOrderTest, CloseShortAndCancelFollowTheStatus) {
  // Cancelling frees the number: again and again for orders that reused it.
  const auto first = create_order(order({line("A", 2, 1)}, {{"order_number", "SO-1004"}}));
  // Sets the external reference directly in the table, so that the cancellation has something to
  // clear.
  exec("UPDATE sales_orders SET external_ref = 'import-7' WHERE order_number = 'SO-1004'");
  ok("cancel_sales_order", {{"id", id_of(first)}});
  EXPECT_EQ(text("SELECT order_number FROM sales_orders WHERE id = ?1", id_of(first)), "SO-1004-CANCELLED");
  // The check above has shown that the row exists, so an absent value here means the column is
  // NULL.
  EXPECT_FALSE(text("SELECT external_ref FROM sales_orders WHERE id = ?1", id_of(first)).has_value());
  const auto second = create_order(order({line("A", 1, 1)}, {{"order_number", "SO-1004"}}));
  ok("cancel_sales_order", {{"id", id_of(second)}});
  // SO-1004-CANCELLED is already held by the first order, so the second gets a 2 after the suffix
  // to stay unique.
  EXPECT_EQ(text("SELECT order_number FROM sales_orders WHERE id = ?1", id_of(second)), "SO-1004-CANCELLED2");
  // Cancelling an order that is already cancelled succeeds, and the suffix goes onto the number it
  // has by then.
  ok("cancel_sales_order", {{"id", id_of(first)}});
  EXPECT_EQ(text("SELECT order_number FROM sales_orders WHERE id = ?1", id_of(first)),
            "SO-1004-CANCELLED-CANCELLED");
  EXPECT_EQ(refused("close_sales_order_short", {{"id", id_of(first)}}),
            "Validation error: This order was cancelled; there is nothing to close.");
  EXPECT_EQ(refused("create_invoice_from_sales_order",
                    {{"request", {{"sales_order_id", id_of(first)}, {"invoice_date", "2024-06-10"}}}}),
            "Validation error: This order was cancelled; it cannot be invoiced.");

  // A partly invoiced order cancelled keeps its invoice and its invoiced quantity.
  const auto part = create_order(order({line("A", 10, 1)}));
  invoice_order(id_of(part), {{line_id(part, 0), 4}});
  ok("cancel_sales_order", {{"id", id_of(part)}});
  EXPECT_DOUBLE_EQ(real("SELECT quantity_invoiced FROM sales_order_line_items WHERE sales_order_id = ?1", id_of(part)), 4);
  EXPECT_EQ(text("SELECT status FROM sales_orders WHERE id = ?1", id_of(part)), "cancelled");

  // Close short, then closing again changes nothing, and a closed order cannot be cancelled.
  const auto shorted = create_order(order({line("A", 10, 1)}));
  ok("close_sales_order_short", {{"id", id_of(shorted)}});
  EXPECT_EQ(text("SELECT status FROM sales_orders WHERE id = ?1", id_of(shorted)), "closed");
  // Remembers the row version so that the second close can be shown to write nothing, not merely
  // to end in the same status.
  const auto version = integer("SELECT row_version FROM sales_orders WHERE id = ?1", id_of(shorted));
  ok("close_sales_order_short", {{"id", id_of(shorted)}});
  EXPECT_EQ(integer("SELECT row_version FROM sales_orders WHERE id = ?1", id_of(shorted)), version);
  // The refusal goes by the closed status, not by quantities: none of the ten units has been
  // invoiced here.
  EXPECT_EQ(refused("cancel_sales_order", {{"id", id_of(shorted)}}),
            "Validation error: This order is fully invoiced, so there is nothing left to cancel.");
  // What was left on a closed-short order can still be invoiced, which reopens it.
  invoice_order(id_of(shorted), {{line_id(shorted, 0), 3}});
  EXPECT_EQ(text("SELECT status FROM sales_orders WHERE id = ?1", id_of(shorted)), "partially_invoiced");
  EXPECT_EQ(refused("cancel_sales_order", {{"id", 5555}}), "Not found: Sales order 5555 not found");
}

// Deleting takes the lines along with the order, but a single invoice, even a voided one, rules it
// out for good.
TEST_F(SalesOrderTest, DeletionIsOnlyForOrdersNothingWasInvoicedFrom) {
  const auto o = create_order(order({line("A", 1, 1), line("B", 1, 1)}));
  ok("delete_sales_order", {{"id", id_of(o)}});
  EXPECT_EQ(count("sales_orders"), 0);
  EXPECT_EQ(count("sales_order_line_items"), 0);

  // The table is empty again, so this order gets SO-1001, the number the refusal below spells out.
  const auto billed = create_order(order({line("A", 2, 1)}));
  const auto inv = invoice_order(id_of(billed));
  const std::string refusal =
      "Validation error: Order SO-1001 has been invoiced, so it stays as part of that history. Use Cancel "
      "Remainder to abandon what is left; that also frees the order number for a corrected import.";
  EXPECT_EQ(refused("delete_sales_order", {{"id", id_of(billed)}}), refusal);
  // The lines say nothing is invoiced once the invoice is void, but the invoice still names it.
  ok("void_invoice", {{"id", inv["id"]}});
  EXPECT_DOUBLE_EQ(real("SELECT quantity_invoiced FROM sales_order_line_items WHERE sales_order_id = ?1", id_of(billed)), 0);
  EXPECT_EQ(refused("delete_sales_order", {{"id", id_of(billed)}}), refusal);
  EXPECT_EQ(count("sales_orders"), 1);
}

// Builds four orders that differ in date, customer, status and remainder, so that each sort gives
// a recognisable sequence. A and B share a date to force the tie on id, and SO-999 sits below the
// series to tell natural order from text order.
TEST_F(SalesOrderTest, TheListShowsWhatIsLeftToInvoiceFilteredAndSorted) {
  const auto bee = customer({{"company_name", "bee corp"}});
  const auto a = create_order(order({line("A", 10, 5, {{"discount_percent", 10}, {"tax_amount", 4.5}})},
                                    {{"order_date", "2024-06-03"}}));
  invoice_order(id_of(a), {{line_id(a, 0), 4}});
  const auto b = create_order(order({line("B", 10, 3.333, {{"tax_amount", 1.23}})},
                                    {{"order_date", "2024-06-03"}, {"customer_id", bee}}));
  invoice_order(id_of(b), {{line_id(b, 0), 4}});
  const auto c = create_order(order({line("C", 1, 100)}, {{"order_date", "2024-06-01"}, {"order_number", "SO-999"}}));
  ok("close_sales_order_short", {{"id", id_of(c)}});
  const auto d = create_order(order({line("D", 1, 7)}, {{"order_date", "2024-06-09"}}));
  // A request cannot produce an order without lines, so they are removed directly in the table to
  // check that the list still shows such an order, with nothing left.
  exec(fmt::format("DELETE FROM sales_order_line_items WHERE sales_order_id = {}", id_of(d)));
  exec(fmt::format("UPDATE sales_orders SET status = 'closed' WHERE id = {}", id_of(d)));

  // Returns the order numbers in the sequence the list gives them, so comparing the vectors checks
  // both filter and sort.
  const auto list = [&](json filter) {
    std::vector<std::string> out;
    for (const auto& r : ok("get_sales_orders", {{"filter", filter}})) out.push_back(r["order_number"]);
    return out;
  };
  struct Case {
    const char* what;
    json filter;
    std::vector<std::string> expected;
  };
  // As text, SO-1001 would sort before SO-999. Sort keys are case-sensitive: "Number" is unknown,
  // and its "asc" is then ignored too. In the customer sort, the three Acme orders tie and follow
  // by descending id, not by date: SO-1003, SO-999, SO-1001.
  const std::vector<Case> cases = {
      {"newest date first, then higher id", json::object(), {"SO-1003", "SO-1002", "SO-1001", "SO-999"}},
      {"status and search narrow nothing", {{"status", "closed"}, {"search", "zzz"}},
       {"SO-1003", "SO-1002", "SO-1001", "SO-999"}},
      {"open only leaves closed and closed-short out", {{"open_only", true}}, {"SO-1002", "SO-1001"}},
      {"one customer", {{"customer_id", bee}, {"open_only", true}}, {"SO-1002"}},
      {"number ascending in natural order", {{"sort_by", "number"}, {"sort_dir", "ASC"}},
       {"SO-999", "SO-1001", "SO-1002", "SO-1003"}},
      {"an unknown key falls back", {{"sort_by", "Number"}, {"sort_dir", "asc"}},
       {"SO-1003", "SO-1002", "SO-1001", "SO-999"}},
      {"customer, any other direction word is descending", {{"sort_by", "customer"}, {"sort_dir", "up"}},
       {"SO-1002", "SO-1003", "SO-999", "SO-1001"}},
      {"left to invoice ascending", {{"sort_by", "left"}, {"sort_dir", "asc"}},
       {"SO-1003", "SO-1002", "SO-1001", "SO-999"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(list(k.filter), k.expected);
  }
  std::map<std::string, double> left;
  for (const auto& r : ok("get_sales_orders", {{"filter", json::object()}}))
    left[r["order_number"]] = r["uninvoiced_total"].get<double>();
  // Only the six units not yet invoiced count, and the line's discount applies to goods but not to
  // tax: 27.00 + 2.70.
  EXPECT_DOUBLE_EQ(left["SO-1001"], 29.70);  // 6 × 5 × 0.9 + 4.50 × 6 / 10
  // 19.998 + 0.738 = 20.736, which rounds to 20.74.
  EXPECT_DOUBLE_EQ(left["SO-1002"], 20.74);  // 6 × 3.333 + 1.23 × 6 / 10, to cents
  EXPECT_DOUBLE_EQ(left["SO-999"], 100);     // closed short still shows its remainder
  EXPECT_DOUBLE_EQ(left["SO-1003"], 0);      // no lines
  // Leaving the filter out lists all four orders, but sending it as null is refused.
  EXPECT_EQ(call("get_sales_orders", json::object()).value.size(), 4u);
  EXPECT_FALSE(call("get_sales_orders", {{"filter", nullptr}}).ok);
}

// Checks the document by reading it back: its properties, the text on it, and the refusals for an
// unknown order and an unwritable path.
TEST_F(SalesOrderTest, ThePrintedOrderShowsItsFactsAddressesLinesAndTotals) {
  const auto o = create_order(order(
      {line("Steel beams", 10, 20, {{"tax_amount", 16}}), line("Delivery crane", 1, 300)},
      {{"customer_po_number", "PO-77"}, {"ship_via", "Freight truck"}, {"freight_amount", 25},
       {"ship_to", "Site office\n  \n12 Quarry Road\nSpringfield"}, {"terms", "Net 30"}}));
  // Half of the beams are invoiced first, so the print shows "Partly Invoiced" and the ordered
  // quantity can be told from the remaining 5.
  invoice_order(id_of(o), {{line_id(o, 0), 5}});
  const std::string pdf = downloaded(ok("generate_sales_order_pdf", {{"orderId", id_of(o)}}));
  ASSERT_TRUE(pdf.starts_with("%PDF"));
  const auto facts = pdf_facts(pdf);
  // 595.3 by 841.9 points is A4 portrait.
  EXPECT_NEAR(facts.width_pt, 595.3, 1);
  EXPECT_NEAR(facts.height_pt, 841.9, 1);
  EXPECT_EQ(facts.title, "Sales Order SO-1001");
  const auto words = pdf_text(pdf);
  // Line amounts include their tax, the subtotal does not: 10 × 20 + 16 = 216 for the beams, yet
  // 200 + 300 = 500 below. The total is 500 + 25 + 16 = 541, for the whole order and not just the
  // part still open.
  for (const char* expected :
       {"SALES ORDER", "SO-1001", "Order Date:", "Jun 1, 2024", "Your PO:", "PO-77", "Ship Via:",
        "Freight truck", "Partly Invoiced", "Ship To:", "Site office", "12 Quarry Road", "Bill To:",
        "Acme Supply", "Steel beams", "$216.00", "Delivery crane", "$300.00", "Subtotal:", "$500.00",
        "Freight:", "$25.00", "Tax:", "$16.00", "Total:", "$541.00", "Terms:", "Net 30"})
    EXPECT_NE(words.find(expected), std::string::npos) << expected << "\n" << words;
  EXPECT_EQ(words.find("Expected:"), std::string::npos);
  // The order has no discount, and the label is then left out rather than printed with a zero.
  EXPECT_EQ(words.find("Discount:"), std::string::npos);
  // The ordered quantity is printed, not what is left.
  EXPECT_FALSE(words_named(pdf_words(pdf), "10").empty());

  EXPECT_EQ(refused("generate_sales_order_pdf", {{"orderId", 999}}), "Not found: Sales order 999 not found");
  // The folder "nowhere" has not been created, so saving must fail with a message instead of
  // making the folder.
  const auto missing = (dir.path() / "nowhere" / "so.pdf").string();
  EXPECT_TRUE(refused("save_sales_order_pdf", {{"orderId", id_of(o)}, {"filePath", missing}})
                  .starts_with("Failed to save PDF: "));
}

// Uses 80 lines to overflow the first page.
TEST_F(SalesOrderTest, ALongOrderRunsOntoFurtherPagesWithPageNumbers) {
  std::vector<json> lines;
  for (int i = 1; i <= 80; ++i) lines.push_back(line(fmt::format("Part number {}", i), 1, i));
  const auto o = create_order(order(lines));
  const std::string pdf = downloaded(ok("generate_sales_order_pdf", {{"orderId", id_of(o)}}));
  const auto facts = pdf_facts(pdf);
  // The page count is only bounded from below, and the footer check uses the count actually read,
  // so a change in row height does not break the test.
  EXPECT_GE(facts.pages, 2);
  // The lines are all called "Part number" and a figure, so this word on page 2 must come from the
  // column headings being repeated there.
  EXPECT_NE(pdf_text(pdf, 2).find("Description"), std::string::npos);
  EXPECT_NE(pdf_text(pdf, 2).find(fmt::format("Sales Order SO-1001 — Page 2 of {}", facts.pages)),
            std::string::npos);
  EXPECT_TRUE(pdf_structure_ok(pdf));
}

}  // namespace
}  // namespace velquorn::test
