#pragma once
// The bill tests' company: a fresh database per test with the vendor, bill, recurring bill and vendor payment
// commands in a table, the clock pinned to 2024-06-15, a vendor ready to bill, and the books
// checked against their invariants after every scenario.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "support/books_invariants.h"
#include "support/command_fixture.h"

namespace velquorn::test {

class BillsTest : public CommandDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // create_vendor that must succeed, with the fields over a minimal active vendor.
  std::int64_t vendor(std::string_view name, json extra = json::object());
  // One line charged to the account numbered `account`.
  json line(std::string_view description, double quantity, double unit_price,
            std::string_view account = "6400", json extra = json::object());
  // A bill of `vendor_id` dated 2024-06-01, due 2024-07-01, totals from its lines and tax.
  json bill(std::int64_t vendor_id, std::vector<json> lines, json extra = json::object());
  // create_bill that must succeed; the stored bill.
  json create(json b);
  json load(std::int64_t id) { return ok("get_bill", {{"id", id}}); }
  // record_bill_payment that must succeed; the new payment's id.
  std::int64_t pay(std::int64_t bill_id, double amount, json extra = json::object());

  std::int64_t product(std::string_view name);
  void close_books(std::string_view date);
  void rate(std::string_view from, std::string_view to, double value, std::string_view date);

  std::optional<ClosedPeriodSnapshot> closed_snapshot;
  std::int64_t acme = 0;
};

}  // namespace velquorn::test
