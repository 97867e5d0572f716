// Stock adjustments: the shared writer, the manual adjustment of the product page (one
// transaction), its audit entry, and the stock history.
#include <gtest/gtest.h>

#include <string>

#include "products/products_fixture.h"
#include "services/catalog/stock_service.h"

namespace velquorn::test {
namespace {

using StockTest = ProductsTest;

// Calls the stock writer directly, without the adjust_stock command around it. For a tracked
// product three things must move together: the quantity, updated_at and one new history row. For
// an untracked one the call still succeeds but none of them may change.
TEST_F(StockTest, TheWriterMovesTrackedStockOnly) {
  struct Case {
    const char* what;
    bool tracked;
    double on_hand;
    double change;
    double after;
    bool logged;
  } cases[] = {
      {"remove part", true, 10, -3, 7, true},
      {"remove more than there is", true, 1, -3, -2, true},
      {"add", true, 0, 2.5, 2.5, true},
      {"a change of nothing is still a row", true, 4, 0, 4, true},
      {"untracked: nothing at all", false, 0, 6, 0, false},
  };
  for (const auto& c : cases) {
    const auto id = add_product(c.what, c.on_hand, 1, c.tracked);
    // An old stamp makes a touched row recognisable. With the clock pinned, the time written at
    // creation and the time written by the adjustment could be the same.
    exec("UPDATE products SET updated_at = '2000-01-01 00:00:00'");
    // Counted after add_product, because a product created with a quantity already has an opening
    // history row that must not be taken for the new one.
    const auto rows_before = scalar_int("SELECT COUNT(*) FROM stock_adjustments");
    ASSERT_TRUE(stock_service::record_stock_adjustment(*db, id, c.change, "sale", "invoice", 77, std::nullopt))
        << c.what;
    EXPECT_DOUBLE_EQ(scalar_real("SELECT quantity_on_hand FROM products WHERE id = ?1", id), c.after) << c.what;
    EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM stock_adjustments") - rows_before, c.logged ? 1 : 0) << c.what;
    EXPECT_EQ(*scalar_text("SELECT updated_at FROM products WHERE id = ?1", id) != "2000-01-01 00:00:00", c.logged)
        << c.what;
    // The untracked case wrote no row, so there is no history[0] to look at.
    if (!c.logged) continue;
    const auto history = ok("get_stock_history", {{"productId", id}});
    ASSERT_FALSE(history.empty());
    // History comes newest first, so index 0 is the row just written and any opening row follows
    // it. For "remove more than there is" it reads 1 before, -3 change and -2 after: the quantity
    // is not held at zero.
    const auto& row = history[0];
    EXPECT_EQ(row["adjustment_type"], "sale") << c.what;
    EXPECT_DOUBLE_EQ(row["quantity_before"].get<double>(), c.on_hand) << c.what;
    EXPECT_DOUBLE_EQ(row["quantity_change"].get<double>(), c.change) << c.what;
    EXPECT_DOUBLE_EQ(row["quantity_after"].get<double>(), c.after) << c.what;
    EXPECT_EQ(row["reference_type"], "invoice");
    EXPECT_EQ(row["reference_id"], 77);
    EXPECT_TRUE(row["notes"].is_null());
    EXPECT_TRUE(row["unit_cost"].is_null());
    EXPECT_TRUE(row["adjusted_by"].is_null());
  }

  // An unknown product is an error, unlike an untracked one, which is passed over with success.
  auto missing = stock_service::record_stock_adjustment(*db, 9999, 1, "sale", std::nullopt, std::nullopt,
                                                                std::nullopt);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().to_string(), "Not found: Product 9999 not found");
}

// Follows one product through adjust_stock, which answers the changed product and leaves both a
// history row and an audit row. The command itself sets the reference type to "manual" and leaves
// the reference id null.
TEST_F(StockTest, ManualAdjustmentAnswersTheProductAndLogsIt) {
  const auto id = add_product("Lantern", 10, 4);
  const auto p = ok("adjust_stock", {{"productId", id}, {"quantityChange", -3}, {"adjustmentType", "adjustment_remove"},
                                     {"notes", "Broken in transit"}});
  EXPECT_EQ(p["id"], id);
  EXPECT_EQ(p["quantity_on_hand"], 7.0);
  const auto history = ok("get_stock_history", {{"productId", id}});
  // Two rows: the opening quantity of 10 and the removal of 3.
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0]["adjustment_type"], "adjustment_remove");
  EXPECT_EQ(history[0]["quantity_before"], 10.0);
  EXPECT_EQ(history[0]["quantity_after"], 7.0);
  EXPECT_EQ(history[0]["reference_type"], "manual");
  EXPECT_TRUE(history[0]["reference_id"].is_null());
  EXPECT_EQ(history[0]["notes"], "Broken in transit");

  // Any word, a change of nothing, notes left out.
  ok("adjust_stock", {{"productId", id}, {"quantityChange", 0}, {"adjustmentType", "recount"}});
  // The adjustment type is stored as given, not checked against a fixed list, and notes that are
  // left out are kept as null.
  EXPECT_EQ(ok("get_stock_history", {{"productId", id}})[0]["adjustment_type"], "recount");
  EXPECT_TRUE(ok("get_stock_history", {{"productId", id}})[0]["notes"].is_null());

  ok("adjust_stock", {{"productId", id}, {"quantityChange", 5}, {"adjustmentType", "adjustment_add"},
                      {"notes", nullptr}});
  // The audit row's record_id holds the product's id, not that of the history row. The values are
  // compared as text, so key order and the 5.0 form of the number are fixed too.
  EXPECT_EQ(*scalar_text("SELECT new_values FROM audit_log WHERE table_name = 'stock_adjustments' "
                         "AND record_id = ?1 ORDER BY id DESC LIMIT 1",
                         id),
            R"({"adjustment_type":"adjustment_add","product_id":)" + std::to_string(id) + R"(,"quantity_change":5.0})");
  // The three adjustments and the opening quantity.
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM audit_log WHERE table_name = 'stock_adjustments' AND action = 'INSERT' "
                       "AND record_id = ?1 AND old_values IS NULL",
                       id),
            4);
}

// Sets apart two cases that both leave no trace: an untracked product is accepted and answered
// unchanged, a missing one is refused. Reading the history of a missing product is no error and
// gives an empty array.
TEST_F(StockTest, UntrackedAndMissingProducts) {
  const auto id = add_product("Service plan", 0, 0, false);
  const auto p = ok("adjust_stock", {{"productId", id}, {"quantityChange", 4}, {"adjustmentType", "adjustment_add"},
                                     {"notes", nullptr}});
  EXPECT_EQ(p["quantity_on_hand"], 0.0);
  EXPECT_EQ(ok("get_stock_history", {{"productId", id}}), json::array());
  // An untracked product's stock does not move, so nothing is logged.
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM audit_log WHERE table_name = 'stock_adjustments' AND record_id = ?1", id), 0);

  EXPECT_EQ(rejected("adjust_stock", {{"productId", 5555}, {"quantityChange", 1}, {"adjustmentType", "adjustment_add"},
                                      {"notes", nullptr}}),
            "Not found: Product 5555 not found");
  // The refused command must not leave an audit row behind for a product that does not exist.
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM audit_log WHERE table_name = 'stock_adjustments' AND record_id = 5555"), 0);
  EXPECT_EQ(ok("get_stock_history", {{"productId", 5555}}), json::array());

  // Arguments are checked before the command runs, and the message names the key at fault.
  EXPECT_EQ(rejected("adjust_stock", {{"quantityChange", 1}, {"adjustmentType", "adjustment_add"}}),
            "invalid args `productId` for command `adjust_stock`: command adjust_stock missing required key productId");
  // A number sent as text is refused, not converted. rfind with position 0 tests for a prefix,
  // which leaves the decoder's own wording after it open.
  const auto wrong = rejected("adjust_stock", {{"productId", id}, {"quantityChange", "1"}, {"adjustmentType", "x"}});
  EXPECT_EQ(wrong.rfind("invalid args `quantityChange` for command `adjust_stock`: ", 0), 0u) << wrong;
}

// The new quantity and its history row stand or fall together.
TEST_F(StockTest, AFailedHistoryRowLeavesTheQuantityAsItWas) {
  // The trigger's own text, 'history is read-only', must not reach the user; this general sentence
  // stands in its place.
  const std::string refused_change =
      "Database error: The change does not fit the records already kept, so it was not saved.";
  // Created before the trigger exists, since its opening quantity needs a history row as well.
  const auto id = add_product("Crate", 6, 2);
  exec("CREATE TEMP TRIGGER refuse_history BEFORE INSERT ON stock_adjustments "
       "BEGIN SELECT RAISE(ABORT, 'history is read-only'); END");
  EXPECT_EQ(rejected("adjust_stock", {{"productId", id}, {"quantityChange", -4}, {"adjustmentType", "adjustment_remove"},
                                      {"notes", nullptr}}),
            refused_change);
  // Had the quantity been kept without its row, this would read 6 - 4 = 2. RAISE(ABORT) undoes
  // just the failing statement, so undoing the rest is up to the transaction around the command.
  EXPECT_EQ(scalar_real("SELECT quantity_on_hand FROM products WHERE id = ?1", id), 6.0);

  // The same for a quantity edited on the product, and for a new product with a quantity.
  auto p = ok("get_product", {{"id", id}});
  // Name and quantity are changed in one update, so the old name coming back shows that the whole
  // edit was undone and not the stock part alone.
  p["quantity_on_hand"] = 1;
  p["name"] = "Crate (large)";
  EXPECT_EQ(rejected("update_product", {{"product", p}}), refused_change);
  EXPECT_EQ(ok("get_product", {{"id", id}})["name"], "Crate");
  EXPECT_EQ(rejected("create_product", {{"product", {{"name", "Pallet"}, {"quantity_on_hand", 3}}}}),
            refused_change);
  // Crate is the one product left: the Pallet row went together with its refused opening history.
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM products"), 1);
  exec("DROP TRIGGER refuse_history");
}

TEST_F(StockTest, HistoryIsTheNewestHundredNewestFirst) {
  const auto id = add_product("Candle");
  const auto other = add_product("Match", 3);
  // The loop number serves as both quantity and note, so a history row can be told by its note and
  // the final quantity is the sum of 1 to 101.
  for (int i = 1; i <= 101; ++i)
    ok("adjust_stock", {{"productId", id}, {"quantityChange", i}, {"adjustmentType", "adjustment_add"},
                        {"notes", std::to_string(i)}});
  // Recorded over several days, some within the same second.
  exec("UPDATE stock_adjustments SET adjusted_at = printf('2024-05-%02d 08:00:00', 1 + CAST(notes AS INTEGER) / 10) "
       "WHERE notes IS NOT NULL AND notes != 'Opening quantity'");
  // Notes 10 to 19 all fall on 2024-05-02 and note 101 on 2024-05-11, so many rows share a time
  // and the higher id has to decide between them. Of the 101 adjustments the oldest, note 1, falls
  // outside the hundred.
  const auto history = ok("get_stock_history", {{"productId", id}});
  ASSERT_EQ(history.size(), 100u);
  EXPECT_EQ(history.front()["notes"], "101");
  EXPECT_EQ(history.back()["notes"], "2");
  for (std::size_t i = 1; i < history.size(); ++i) {
    EXPECT_GE(history[i - 1]["adjusted_at"].get<std::string>(), history[i]["adjusted_at"].get<std::string>());
    EXPECT_GT(history[i - 1]["id"].get<std::int64_t>(), history[i]["id"].get<std::int64_t>());
    EXPECT_EQ(history[i]["product_id"], id);
  }
  // The limit shortens the list, not the stock: all 101 changes count, 101 * 102 / 2 = 5151.
  EXPECT_EQ(ok("get_product", {{"id", id}})["quantity_on_hand"], 101.0 * 102 / 2);
  // The other product's single opening row shows that the history is kept apart by product.
  EXPECT_EQ(ok("get_stock_history", {{"productId", other}}).size(), 1u);
}

// The books' own check sees a quantity written without its history row, a history row that does
// not add up, and an inventory account that does not hold a valuation's total.
TEST_F(StockTest, TheBooksCheckSeesStockThatItsHistoryDoesNotExplain) {
  const auto id = add_product("Stool", 5, 3);
  ASSERT_TRUE(books_invariants(*db));
  // Creating stock posts nothing to the ledger, so the inventory account is still at 0 and not at
  // 5 * 3 = 15.
  EXPECT_TRUE(inventory_account_matches(*db, "2024-06-15", 0));
  EXPECT_FALSE(inventory_account_matches(*db, "2024-06-15", 15));

  exec("UPDATE products SET quantity_on_hand = 8");
  auto verdict = books_invariants(*db);
  EXPECT_FALSE(verdict);
  EXPECT_NE(std::string(verdict.message()).find("has 8.000000 on hand but its stock history adds up to 5.000000"),
            std::string::npos)
      << verdict.message();

  // The quantity is put back first, so the one thing wrong now is the history row, whose result of
  // 4 no longer fits its change of 5.
  exec("UPDATE products SET quantity_on_hand = 5; UPDATE stock_adjustments SET quantity_after = 4");
  verdict = books_invariants(*db);
  EXPECT_FALSE(verdict);
  EXPECT_NE(std::string(verdict.message()).find("of product " + std::to_string(id)), std::string::npos)
      << verdict.message();

  // An untracked product's quantity is not stock.
  exec("UPDATE stock_adjustments SET quantity_after = 5; UPDATE products SET track_inventory = 0, quantity_on_hand = 2");
  EXPECT_TRUE(books_invariants(*db));
  // Quantity and history agree again at the end, because TearDown runs the same check once more.
  exec("UPDATE products SET track_inventory = 1, quantity_on_hand = 5");
}

}  // namespace
}  // namespace velquorn::test
