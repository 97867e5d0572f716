// Huge and odd figures through every stock write (support/figure_bounds: each refused with
// nothing stored, the bound and -0 taken), and the stock a huge move in and out again would have
// rounded away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/money.h"
#include "products/products_fixture.h"
#include "support/figure_bounds.h"

namespace velquorn::test {
namespace {

using ProductFigureBounds = ProductsTest;

TEST_F(ProductFigureBounds, StockAndProductFigures) {
  const auto held = add_product("Held", 98, 2);
  const auto edited = add_product("Edited", 0, 2);
  // Takes the whole stored record and replaces one figure, so the update differs from the row in
  // that field alone. The record is read when the case runs, not when the list is built.
  auto product_with = [this](std::int64_t id, std::string key, double v) {
    auto p = ok("get_product", {{"id", id}});
    p[key] = v;
    return json{{"product", p}};
  };
  // The two figures of a case are the largest one taken and one that is refused. For the
  // adjustment, 98 + (kMaxQuantity - 98) lands exactly on the bound, and one more goes past it.
  std::vector<FigureCase> cases = {
      // 98 on hand: the change may take the stock to the bound and no further.
      {"a stock adjustment", "adjust_stock",
       [held](double v) {
         return json{{"productId", held}, {"quantityChange", v}, {"adjustmentType", "recount"}};
       },
       money::kMaxQuantity - 98, money::kMaxQuantity - 97, "The stock on hand after the change"},
      {"a new product's stock", "create_product",
       [](double v) { return json{{"product", {{"name", "New"}, {"quantity_on_hand", v}}}}; },
       money::kMaxQuantity, 1e9, "Quantity on hand must be a number no larger than 999,999,999"},
  };
  // The lambdas outlive the loop; they copy the pointer, which refers to a string literal and so
  // stays valid.
  for (const char* amount : {"unit_price", "cost_price"}) {
    cases.push_back({std::string("a product's ") + amount, "update_product",
                     [=](double v) { return product_with(edited, amount, v); }, kTopAmount,
                     kPastTopAmount, "price must be a number no larger than 999,999,999,999.99"});
  }
  for (const char* quantity : {"quantity_on_hand", "reorder_point", "reorder_quantity"}) {
    cases.push_back({std::string("a product's ") + quantity, "update_product",
                     [=](double v) { return product_with(edited, quantity, v); },
                     money::kMaxQuantity, 1e9, "must be a number no larger than 999,999,999"});
  }
  expect_figure_bounds(table, states, *db, cases);
}

TEST_F(ProductFigureBounds, AHugeMoveInAndOutLeavesTheStockAsItWas) {
  const auto id = add_product("Widget", 98, 2);
  // Near 1e17 doubles lie 16 apart, so 98 + 1e17 - 1e17 would give 96. Such changes are refused
  // before they touch the stock.
  for (double change : {1e308, -1e308, 1e17}) {
    EXPECT_NE(rejected("adjust_stock", {{"productId", id},
                                        {"quantityChange", change},
                                        {"adjustmentType", "recount"}})
                  .find("The change in stock must be a number no larger than 999,999,999"),
              std::string::npos)
        << change;
  }
  // The order matters: 98 + 999,999,000 = 999,999,098 is still under the bound and held exactly,
  // so taking it out again gives 98.
  for (double change : {999'999'000.0, -999'999'000.0})
    ok("adjust_stock", {{"productId", id}, {"quantityChange", change}, {"adjustmentType", "recount"}});
  EXPECT_EQ(scalar_real("SELECT quantity_on_hand FROM products WHERE id = ?1", id), 98);
}

}  // namespace
}  // namespace velquorn::test
