/*
 * Sets up a database with one vendor and one product for the purchase order tests, and builds the
 * JSON they send to the commands. The builders fill in a valid default and then lay the caller's
 * `extra` over it, so a test spells out only what matters to it. Orders, receipts and vendors are
 * written through the registered commands, while products go straight in by SQL. After each test
 * the books are checked as a whole, so a test can fail there even when its own expectations held.
 */
#include "purchase_orders/purchase_orders_fixture.h"

#include <fmt/format.h>

#include "commands/purchases/bill_commands.h"
#include "commands/purchases/purchase_order_commands.h"
#include "commands/purchases/vendor_commands.h"
#include "services/security/session_secrets.h"
#include "commands/purchases/vendor_payment_commands.h"
#include "common/clock.h"
#include "services/ledger/ledger_service.h"
#include "support/books_invariants.h"

namespace velquorn::test {

void PurchaseOrdersTest::SetUp() {
  CommandDbTest::SetUp();
  ASSERT_TRUE(db);
  pin_clock_to_mid_june_2024();
  states.manage(std::make_shared<security::SessionKey>());
  register_vendor_commands(table);
  register_bill_commands(table);
  register_vendor_payment_commands(table);
  register_purchase_order_commands(table);
  // Every command group is registered before the freeze. vendor() below already sends a command,
  // so it has to come after both.
  table.freeze();
  acme = vendor("Acme Supply");
  widget = product("Widget");
}

void PurchaseOrdersTest::TearDown() {
  // GoogleTest runs TearDown even after a fatal failure in SetUp, so the database may be missing
  // here.
  if (db) {
    EXPECT_TRUE(books_invariants(*db));
  }
  // The number source and the clock are set through free functions, not fixture members, so they
  // are put back to keep them from reaching the next test.
  ledger_service::set_entry_number_source({});
  clock::set_fixed(std::nullopt);
}

std::int64_t PurchaseOrdersTest::vendor(std::string_view name, json extra) {
  json v = {{"company_name", name}, {"is_active", true}};
  v.update(extra);
  auto id = ok("create_vendor", {{"vendor", v}});
  // A failed command may leave no number in the reply; 0 is returned then, where get() would
  // throw.
  return id.is_number_integer() ? id.get<std::int64_t>() : 0;
}

std::int64_t PurchaseOrdersTest::product(std::string_view name) {
  exec(fmt::format("INSERT INTO products (name, unit_price, cost_price, track_inventory, "
                   "quantity_on_hand) VALUES ('{}', 10, 4, 1, 0)",
                   name));
  // Counts on the row just inserted having the highest id.
  return integer("SELECT MAX(id) FROM products");
}

// line_total is worked out before `extra` is merged. A line_total in `extra` therefore wins, and a
// quantity changed there does not alter the total.
json PurchaseOrdersTest::line(std::string_view description, double quantity, double unit_price,
                              json extra) {
  json l = {{"description", description},
            {"quantity", quantity},
            {"unit_price", unit_price},
            {"received_quantity", 0},
            {"line_total", quantity * unit_price},
            {"line_order", 0}};
  l.update(extra);
  return l;
}

// The subtotal adds up the lines' line_total as they stand, overrides included. The number is the
// next free one at the time of the call, so two orders built before either is created get the same
// number.
json PurchaseOrdersTest::order(std::int64_t vendor_id, std::vector<json> lines, json extra) {
  double subtotal = 0;
  for (const auto& l : lines) subtotal += l["line_total"].get<double>();
  const double tax = extra.contains("tax_amount") ? extra["tax_amount"].get<double>() : 0.0;
  json o = {{"po_number", ok("get_next_po_number")},
            {"vendor_id", vendor_id},
            {"order_date", "2024-06-01"},
            {"status", "sent"},
            {"subtotal", subtotal},
            {"tax_amount", tax},
            {"total", subtotal + tax},
            {"line_items", lines}};
  o.update(extra);
  return o;
}

std::int64_t PurchaseOrdersTest::create(json o) {
  auto id = ok("create_purchase_order", {{"order", std::move(o)}});
  return id.is_number_integer() ? id.get<std::int64_t>() : 0;
}

// `n` counts from 0 in line order, with the id settling ties. The order must already be stored.
std::int64_t PurchaseOrdersTest::line_id(std::int64_t order_id, int n) {
  return integer(fmt::format("SELECT id FROM purchase_order_line_items WHERE purchase_order_id = ?1 "
                             "ORDER BY line_order, id LIMIT 1 OFFSET {}",
                             n),
                 order_id);
}

json PurchaseOrdersTest::receive_request(std::int64_t order_id,
                                         std::vector<std::pair<std::int64_t, double>> items) {
  // Starts as an array so that an empty list is sent as [] and not as null.
  json list = json::array();
  for (const auto& [id, q] : items) list.push_back({{"line_item_id", id}, {"quantity_received", q}});
  return {{"purchase_order_id", order_id}, {"receipt_date", "2024-06-10"}, {"items", list}};
}

std::int64_t PurchaseOrdersTest::receive(std::int64_t order_id,
                                         std::vector<std::pair<std::int64_t, double>> items) {
  auto id = ok("receive_purchase_order_items", {{"request", receive_request(order_id, std::move(items))}});
  return id.is_number_integer() ? id.get<std::int64_t>() : 0;
}

json PurchaseOrdersTest::bill_request(std::int64_t order_id,
                                      std::vector<std::pair<std::int64_t, double>> lines, bool receive) {
  json list = json::array();
  for (const auto& [id, q] : lines) list.push_back({{"line_item_id", id}, {"quantity", q}});
  return {{"purchase_order_id", order_id}, {"bill_date", "2024-06-12"}, {"due_date", "2024-07-12"},
          {"reference_number", "INV-77"},  {"lines", list},             {"receive", receive}};
}

double PurchaseOrdersTest::on_hand(std::int64_t product_id) {
  return real("SELECT quantity_on_hand FROM products WHERE id = ?1", product_id);
}

// Boils the watched tables down to one string; equal strings before and after a refused command
// mean that none of the columns read here changed. COALESCE is needed because GROUP_CONCAT over no
// rows is NULL, and joining NULL to the count would lose the count as well. A table that a command
// newly writes to must be added here to be noticed.
std::string PurchaseOrdersTest::footprint() {
  std::string out;
  for (const char* sql :
       {"SELECT COUNT(*) || '/' || COALESCE(GROUP_CONCAT(status || po_number || updated_at), '') FROM purchase_orders",
        "SELECT COUNT(*) || '/' || COALESCE(GROUP_CONCAT(id || ':' || description || ':' || quantity || ':' || "
        "received_quantity || ':' || billed_quantity || ':' || line_order), '') FROM purchase_order_line_items",
        "SELECT '' || COUNT(*) FROM purchase_order_receipts", "SELECT '' || COUNT(*) FROM purchase_order_receipt_items",
        "SELECT '' || COUNT(*) FROM stock_adjustments", "SELECT '' || COUNT(*) FROM bills",
        "SELECT '' || COUNT(*) FROM journal_entries",
        "SELECT COALESCE(GROUP_CONCAT(quantity_on_hand), '') FROM products"})
    out += text(sql).value_or("-") + "|";
  return out;
}

}  // namespace velquorn::test
