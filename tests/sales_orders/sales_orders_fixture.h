#pragma once
// The estimate and sales-order tests' company: a fresh database per test with the customer,
// invoice, estimate and sales-order commands, the clock pinned to 2024-06-15, a customer to sell
// to, and the books checked against their invariants after every scenario.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "support/command_fixture.h"

namespace velquorn::test {

class SalesOrdersTest : public CommandDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::int64_t customer(json fields);
  // A rate of `percent`, active.
  std::int64_t tax_rate(std::string_view name, double percent);

  // One line: description, quantity, unit price, and any other line fields.
  static json line(std::string_view description, double quantity, double unit_price,
                   json extra = json::object());
  // An estimate of the test customer dated 2024-06-01, valid until 2024-07-01, numbered
  // automatically, with the lines and fields.
  json estimate(std::vector<json> lines, json extra = json::object()) const;
  // create_estimate that must succeed; the stored estimate.
  json create_estimate(json e);
  // An order of the test customer dated 2024-06-01, numbered automatically.
  json order(std::vector<json> lines, json extra = json::object()) const;
  json create_order(json o);
  // create_invoice_from_sales_order that must succeed: {line id, quantity} pairs (none: the rest).
  json invoice_order(std::int64_t order_id, std::vector<std::pair<std::int64_t, double>> lines = {},
                     json extra = json::object());
  // The refusal of an invoicing request.
  std::string refuse_invoice(std::int64_t order_id, std::vector<std::pair<std::int64_t, double>> lines,
                             json extra = json::object());

  std::int64_t acme = 0;
};

}  // namespace velquorn::test
