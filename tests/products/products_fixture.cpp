/*
 * Prepares and clears away the state that the product tests share. SetUp fills the command table
 * and then freezes it, the helpers write through those commands or straight to the database, and
 * TearDown checks the books before it releases the clock.
 */
#include "products/products_fixture.h"

#include "commands/catalog/product_commands.h"
#include "common/clock.h"
#include "common/dates.h"

namespace velquorn::test {

void ProductsTest::SetUp() {
  CommandDbTest::SetUp();
  pin_clock_to_mid_june_2024();
  register_product_commands(table);
  table.freeze();
}

// GoogleTest runs this even after a fatal failure in SetUp, so db may still be empty here.
void ProductsTest::TearDown() {
  if (check_books_after && db) {
    EXPECT_TRUE(books_invariants(*db));
  }
  clock::set_fixed(std::nullopt);
}

std::int64_t ProductsTest::add_product(std::string name, double quantity, double cost, bool tracked,
                                       std::optional<std::string> sku) {
  json p = {{"name", std::move(name)},
            {"quantity_on_hand", quantity},
            {"cost_price", cost},
            {"track_inventory", tracked}};
  if (sku) p["sku"] = *sku;
  auto created = ok("create_product", {{"product", p}});
  EXPECT_TRUE(created.is_object());
  // A failed creation answers 0 after recording the failure, so reading the id cannot throw.
  return created.is_object() ? created["id"].get<std::int64_t>() : 0;
}

// Redates every history row the product has so far, so later changes must be added after this
// call.
void ProductsTest::date_history(std::int64_t product_id, std::string_view adjusted_at) {
  auto c = db->lock();
  auto st = c.prepare("UPDATE stock_adjustments SET adjusted_at = ?1 WHERE product_id = ?2");
  ASSERT_TRUE(st.has_value());
  st->bind_all(adjusted_at, product_id);
  ASSERT_TRUE(st->run().has_value());
}

void ProductsTest::mark_accountant_copy() {
  exec("INSERT INTO accountant_copy (id, company_name, exported_at, app_version) "
       "VALUES (1, 'Harbor Supply', '2024-06-01 09:00:00', '2.2.3')");
}

}  // namespace velquorn::test
