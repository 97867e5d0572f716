/*
 * Builds the company that estimate and sales-order tests start from, and the requests they send.
 * SetUp registers the commands and stores one customer, whose id the estimate and order builders
 * put into their documents. The builders only assemble JSON; the create and invoice helpers then
 * send it through ok or refused. Extra fields are merged last, so a test can replace a default,
 * the whole line array included.
 */
#include "sales_orders/sales_orders_fixture.h"

#include <fmt/format.h>

#include "commands/sales/customer_commands.h"
#include "commands/sales/estimate_commands.h"
#include "commands/sales/invoice_commands.h"
#include "commands/sales/sales_order_commands.h"
#include "common/clock.h"
#include "support/books_invariants.h"
#include "support/company_fixture.h"

namespace velquorn::test {

void SalesOrdersTest::SetUp() {
  CommandDbTest::SetUp();
  ASSERT_TRUE(db);
  // Pinned before the first command runs, so the customer below is already created under the fixed
  // date.
  pin_clock_to_mid_june_2024();
  register_customer_commands(table);
  register_invoice_commands(table);
  register_estimate_commands(table);
  register_sales_order_commands(table);
  table.freeze();
  acme = customer({{"company_name", "Acme Supply"}});
}

void SalesOrdersTest::TearDown() {
  // TearDown also runs after a SetUp that stopped at its assertion, and db is null then.
  if (db) {
    EXPECT_TRUE(books_invariants(*db));
  }
  clock::set_fixed(std::nullopt);
}

std::int64_t SalesOrdersTest::customer(json fields) {
  auto stored = ok("create_customer", {{"customer", std::move(fields)}});
  // Without an integer id in the reply the result is 0, so a failed creation does not throw here.
  if (!stored.is_object() || !stored["id"].is_number_integer()) return 0;
  return stored["id"].get<std::int64_t>();
}

std::int64_t SalesOrdersTest::tax_rate(std::string_view name, double percent) {
  exec(fmt::format("INSERT INTO tax_rates (name, rate, is_active) VALUES ('{}', {}, 1)", name, percent));
  return integer("SELECT MAX(id) FROM tax_rates");
}

json SalesOrdersTest::line(std::string_view description, double quantity, double unit_price, json extra) {
  json l = {{"description", description}, {"quantity", quantity}, {"unit_price", unit_price}};
  l.update(extra);
  return l;
}

json SalesOrdersTest::estimate(std::vector<json> lines, json extra) const {
  json e = {{"estimate_number", ""},        {"customer_id", acme},
            {"estimate_date", "2024-06-01"}, {"expiry_date", "2024-07-01"},
            {"status", "draft"},             {"line_items", json::array()}};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Positions count from 1 and a preset order is kept: with the second of three lines preset to
    // 9, the orders are 1, 9 and 3.
    if (!lines[i].contains("line_order")) lines[i]["line_order"] = static_cast<int>(i + 1);
    e["line_items"].push_back(lines[i]);
  }
  e.update(extra);
  return e;
}

json SalesOrdersTest::create_estimate(json e) { return ok("create_estimate", {{"estimate", std::move(e)}}); }

json SalesOrdersTest::order(std::vector<json> lines, json extra) const {
  json o = {{"order_number", ""}, {"customer_id", acme}, {"order_date", "2024-06-01"},
            {"line_items", json::array()}};
  for (auto& l : lines) o["line_items"].push_back(l);
  o.update(extra);
  return o;
}

json SalesOrdersTest::create_order(json o) { return ok("create_sales_order", {{"order", std::move(o)}}); }

namespace {
// Used for accepted and refused invoicing alike, so both send the same shape. With no pairs, lines
// goes out as an empty array rather than being left out.
json request_of(std::int64_t order_id, const std::vector<std::pair<std::int64_t, double>>& lines,
                json extra) {
  json r = {{"sales_order_id", order_id}, {"invoice_date", "2024-06-10"}, {"lines", json::array()}};
  for (const auto& [id, q] : lines)
    r["lines"].push_back({{"sales_order_line_item_id", id}, {"quantity", q}});
  r.update(extra);
  return r;
}
}  // namespace

json SalesOrdersTest::invoice_order(std::int64_t order_id,
                                    std::vector<std::pair<std::int64_t, double>> lines, json extra) {
  return ok("create_invoice_from_sales_order", {{"request", request_of(order_id, lines, std::move(extra))}});
}

std::string SalesOrdersTest::refuse_invoice(std::int64_t order_id,
                                            std::vector<std::pair<std::int64_t, double>> lines,
                                            json extra) {
  return refused("create_invoice_from_sales_order",
                 {{"request", request_of(order_id, lines, std::move(extra))}});
}

}  // namespace velquorn::test
