#pragma once
// The purchase-order tests' company: a fresh database per test with the vendor, bill, bill
// payment and purchase-order commands in a table, the clock pinned to 2024-06-15, a vendor and a
// stocked product ready to order, and the books checked against their invariants after every
// scenario.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "support/command_fixture.h"

namespace velquorn::test {

class PurchaseOrdersTest : public CommandDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::int64_t vendor(std::string_view name, json extra = json::object());
  // A product that tracks its stock, none on hand.
  std::int64_t product(std::string_view name);
  // An order line; line_total is quantity × price.
  json line(std::string_view description, double quantity, double unit_price,
            json extra = json::object());
  // An order of `vendor_id` dated 2024-06-01 with the next number, totals from its lines and tax.
  json order(std::int64_t vendor_id, std::vector<json> lines, json extra = json::object());
  // create_purchase_order that must succeed; the new id.
  std::int64_t create(json o);
  json load(std::int64_t id) { return ok("get_purchase_order", {{"id", id}}); }
  // The id of the order's line at position `n`.
  std::int64_t line_id(std::int64_t order_id, int n);
  // receive_purchase_order_items that must succeed: {line id, quantity} pairs.
  std::int64_t receive(std::int64_t order_id, std::vector<std::pair<std::int64_t, double>> items);
  json receive_request(std::int64_t order_id, std::vector<std::pair<std::int64_t, double>> items);
  json bill_request(std::int64_t order_id, std::vector<std::pair<std::int64_t, double>> lines,
                    bool receive = true);
  double on_hand(std::int64_t product_id);
  // The rows of every table a refused call must leave alone.
  std::string footprint();

  std::int64_t acme = 0;
  std::int64_t widget = 0;
};

}  // namespace velquorn::test
