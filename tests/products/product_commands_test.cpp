// The product commands as the page calls them: the record's defaults and checks, SKU rules,
// quantities that always come with their stock history, the delete guard, audit entries and the
// accountant's-copy refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "products/products_fixture.h"
#include "services/catalog/product_service.h"

namespace velquorn::test {
namespace {

using ProductCommandsTest = ProductsTest;

TEST_F(ProductCommandsTest, ANameAloneStoresATrackedTaxableActiveProduct) {
  // "colour" is no field of a product: it is ignored, neither refused nor echoed in the reply.
  const auto p = ok("create_product", {{"product", {{"name", "Garden Hose"}, {"colour", "green"}}}});
  // The full list is compared in order, so a field added to the reply, removed or moved has to be
  // changed here too.
  EXPECT_EQ(keys_of(p), (std::vector<std::string>{
                            "id", "sku", "name", "description", "category_id", "unit_price", "cost_price",
                            "track_inventory", "quantity_on_hand", "reorder_point", "reorder_quantity",
                            "unit_of_measure", "income_account_id", "expense_account_id", "asset_account_id",
                            "tax_rate_id", "vendor_id", "is_taxable", "is_service", "is_active", "created_at",
                            "updated_at", "row_version"}));
  EXPECT_TRUE(p["sku"].is_null());
  EXPECT_EQ(p["unit_of_measure"], "each");
  EXPECT_EQ(p["track_inventory"], true);
  EXPECT_EQ(p["is_taxable"], true);
  EXPECT_EQ(p["is_service"], false);
  EXPECT_EQ(p["is_active"], true);
  for (const char* amount : {"unit_price", "cost_price", "quantity_on_hand", "reorder_point", "reorder_quantity"})
    EXPECT_EQ(p[amount], 0.0) << amount;
  // 19 characters is the length of a date and time such as 2024-06-01 09:00:00.
  EXPECT_EQ(p["created_at"].get<std::string>().size(), 19u);
  // A starting quantity of zero is no movement, so it leaves no history row.
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM stock_adjustments"), 0);
}

// Rows with two faults fix the order of the checks: a blank name is reported before a negative
// unit price, and that before a negative cost price.
TEST_F(ProductCommandsTest, InputChecksRefuseInOrderAndStoreNothing) {
  // The two lengths sit on either side of the limit: 50 characters are accepted, 51 refused.
  const std::string sku50(50, 'S');
  const std::string sku51(51, 'S');
  struct Case {
    json product;
    const char* answer;  // nullptr: accepted
  } cases[] = {
      {{{"name", ""}}, "Validation error: Product name cannot be empty"},
      {{{"name", " \t "}}, "Validation error: Product name cannot be empty"},
      {{{"name", " "}, {"unit_price", -5}}, "Validation error: Product name cannot be empty"},
      {{{"name", "Rake"}, {"unit_price", -0.01}}, "Validation error: Unit price cannot be negative"},
      {{{"name", "Rake"}, {"unit_price", -1}, {"cost_price", -1}}, "Validation error: Unit price cannot be negative"},
      {{{"name", "Rake"}, {"cost_price", -0.01}}, "Validation error: Cost price cannot be negative"},
      {{{"name", "Rake"}, {"sku", sku51}}, "Validation error: SKU cannot exceed 50 characters"},
      {{{"name", "Rake A"}, {"sku", sku50}, {"unit_price", 0}, {"cost_price", 0}}, nullptr},
      {{{"name", "Rake B"}, {"quantity_on_hand", -4}, {"reorder_point", -1}}, nullptr},
  };
  for (const auto& c : cases) {
    // Counted anew for each case, because the accepted rows add products to the same database.
    const auto before = scalar_int("SELECT COUNT(*) FROM products");
    auto reply = call("create_product", {{"product", c.product}});
    if (c.answer) {
      EXPECT_FALSE(reply.ok) << c.product.dump();
      EXPECT_EQ(reply.body, c.answer) << c.product.dump();
      EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM products"), before) << c.product.dump();
    } else {
      EXPECT_TRUE(reply.ok) << c.product.dump() << ": " << reply.body;
    }
  }
  // The same checks guard an update, ahead of the missing-id answer.
  EXPECT_EQ(rejected("update_product", {{"product", {{"name", "Rake"}, {"cost_price", -2}}}}),
            "Validation error: Cost price cannot be negative");
}

TEST_F(ProductCommandsTest, TheDispatcherRefusesRecordsItCannotRead) {
  // A record without a name and a call without a record fail while the arguments are read, so the
  // answer has the dispatcher's wording and not that of a validation error.
  struct Case {
    json args;
    const char* answer;
  } cases[] = {
      {{{"product", {{"sku", "X-1"}}}}, "invalid args `product` for command `create_product`: missing field `name`"},
      {{}, "invalid args `product` for command `create_product`: command create_product missing required key product"},
  };
  for (const auto& c : cases) EXPECT_EQ(rejected("create_product", c.args), c.answer) << c.args.dump();
  // A field left out takes its default, but one that is present must have the right type: null is
  // no number, 1 is no boolean and "12" is not converted.
  for (const json& bad : {json{{"name", "Rake"}, {"unit_price", "12"}}, json{{"name", "Rake"}, {"unit_price", nullptr}},
                          json{{"name", "Rake"}, {"track_inventory", 1}}, json{{"name", 7}}}) {
    const auto text = rejected("create_product", {{"product", bad}});
    // rfind with position 0 matches at the start alone, so this tests the prefix and leaves the
    // rest of the message, which depends on the bad field, open.
    EXPECT_EQ(text.rfind("invalid args `product` for command `create_product`: ", 0), 0u) << text;
  }
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM products"), 0);
}

TEST_F(ProductCommandsTest, NamesAreStoredAsSent) {
  // The name check looks for something other than whitespace but does not trim: a name of blanks
  // is refused, while blanks around a name are kept.
  const auto p = ok("create_product", {{"product", {{"name", "  Spade  "}}}});
  EXPECT_EQ(p["name"], "  Spade  ");
}

TEST_F(ProductCommandsTest, SkuRules) {
  add_product("Bolt", 0, 0, true, "ABC");
  // Letter case counts.
  add_product("Nut", 0, 0, true, "abc");
  EXPECT_EQ(rejected("create_product", {{"product", {{"name", "Washer"}, {"sku", "ABC"}}}}),
            "Validation error: Another record already has this sku.");

  // Left blank (as the form sends it) or only spaces: no SKU, so such products never collide.
  const auto a = add_product("Screw", 0, 0, true, "");
  // Three spaces count as blank just as "" does. If they were stored as sent, the next product
  // with the same spaces would be refused as a duplicate.
  const auto b = add_product("Rivet", 0, 0, true, "   ");
  const auto c = add_product("Pin", 0, 0, true, std::nullopt);
  // Looks at the column as well as the reply: a stored empty string that was merely shown as null
  // would fail here.
  for (auto id : {a, b, c}) {
    EXPECT_FALSE(scalar_text("SELECT sku FROM products WHERE id = ?1", id).has_value()) << id;
    EXPECT_TRUE(ok("get_product", {{"id", id}})["sku"].is_null()) << id;
  }

  auto screw = ok("get_product", {{"id", a}});
  // Nut holds "abc". The duplicate rule guards updates too, with the same answer as on create.
  screw["sku"] = "abc";
  EXPECT_EQ(rejected("update_product", {{"product", screw}}),
            "Validation error: Another record already has this sku.");
  // The same copy of the record is sent again after the refusal, so a refused update must leave it
  // acceptable. Clearing the field gives null, as on create.
  screw["sku"] = "";
  EXPECT_TRUE(ok("update_product", {{"product", screw}})["sku"].is_null());
  // Screw, Rivet and Pin; Bolt and Nut still have their SKUs.
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM products WHERE sku IS NULL"), 3);
}

TEST_F(ProductCommandsTest, UpdateKeepsWhatTheFormDoesNotShowAndAnswersTheStoredRow) {
  exec("INSERT INTO product_categories (id, name) VALUES (4, 'Tools')");
  auto p = ok("create_product", {{"product", {{"name", "Saw"}, {"category_id", 4}, {"is_service", true}}}});
  // The reply of the create is sent back whole with two fields changed, so category_id and
  // is_service make the round trip and must come out unaltered.
  p["name"] = "Hand Saw";
  p["unit_price"] = 24.5;
  const auto updated = ok("update_product", {{"product", p}});
  EXPECT_EQ(updated["name"], "Hand Saw");
  EXPECT_EQ(updated["unit_price"], 24.5);
  EXPECT_EQ(updated["category_id"], 4);
  EXPECT_EQ(updated["is_service"], true);
  // A fresh read has to equal the reply in every field, so the update must answer with the row as
  // stored and not with a copy of its input.
  EXPECT_EQ(ok("get_product", {{"id", p["id"]}}), updated);
}

TEST_F(ProductCommandsTest, UpdateAndGetOfMissingProducts) {
  // A missing id and an unknown id are different answers. Neither falls back to inserting the
  // product, as the count at the end shows.
  EXPECT_EQ(rejected("update_product", {{"product", {{"name", "Ghost"}}}}), "Product ID required");
  EXPECT_EQ(rejected("update_product", {{"product", {{"id", 999}, {"name", "Ghost"}}}}),
            "Not found: Product 999 not found");
  EXPECT_EQ(rejected("get_product", {{"id", 999}}), "Not found: Product 999 not found");
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM products"), 0);
}

// Stock on hand is always the sum of the product's stock history: a quantity given with the
// product is written as the matching adjustment, never alone.
TEST_F(ProductCommandsTest, QuantitiesOnTheProductComeWithTheirHistoryRow) {
  // Created with 12 on hand, the product gets one history row that runs from 0 to 12, the same
  // shape a later edit of the quantity produces.
  const auto id = add_product("Lamp", 12, 8);
  EXPECT_EQ(ok("get_product", {{"id", id}})["quantity_on_hand"], 12.0);
  auto history = ok("get_stock_history", {{"productId", id}});
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["adjustment_type"], "adjustment_set");
  EXPECT_EQ(history[0]["quantity_before"], 0.0);
  EXPECT_EQ(history[0]["quantity_change"], 12.0);
  EXPECT_EQ(history[0]["quantity_after"], 12.0);
  EXPECT_EQ(history[0]["reference_type"], "manual");
  EXPECT_TRUE(books_invariants(*db));

  // The steps build on each other, so their order is part of the test. on_hand and rows are the
  // state after the step, and last_change is the newest history row: 7 - 12 = -5, then 3 - 0 = 3
  // and 2.75 - 3 = -0.25. Where rows does not grow, last_change repeats the value of the step
  // before, since nothing was written. Turning tracking off removes the stock even though the
  // record still says 7.
  struct Step {
    const char* what;
    json changes;
    double on_hand;
    std::size_t rows;
    double last_change;
  } steps[] = {
      {"edit down", {{"quantity_on_hand", 7}}, 7, 2, -5},
      {"edit of another field", {{"unit_price", 30}}, 7, 2, -5},
      {"tracking off takes the stock out", {{"track_inventory", false}, {"quantity_on_hand", 7}}, 0, 3, -7},
      {"an untracked quantity is not stock", {{"quantity_on_hand", 50}}, 0, 3, -7},
      {"tracking on with a count", {{"track_inventory", true}, {"quantity_on_hand", 3}}, 3, 4, 3},
      {"fractional edit", {{"quantity_on_hand", 2.75}}, 2.75, 5, -0.25},
  };
  for (const auto& s : steps) {
    // Read again at every step, so the record sent holds the current stock and the changes laid
    // over it are the sole difference.
    auto p = ok("get_product", {{"id", id}});
    for (auto it = s.changes.begin(); it != s.changes.end(); ++it) p[it.key()] = it.value();
    const auto updated = ok("update_product", {{"product", p}});
    EXPECT_DOUBLE_EQ(updated["quantity_on_hand"].get<double>(), s.on_hand) << s.what;
    history = ok("get_stock_history", {{"productId", id}});
    ASSERT_EQ(history.size(), s.rows) << s.what;
    // Takes the newest row by id straight from the table, so the check does not depend on the
    // order in which get_stock_history answers.
    EXPECT_DOUBLE_EQ(scalar_real("SELECT quantity_change FROM stock_adjustments WHERE product_id = ?1 "
                                 "ORDER BY id DESC LIMIT 1",
                                 id),
                     s.last_change)
        << s.what;
    EXPECT_TRUE(books_invariants(*db)) << s.what;
  }

  // An untracked product takes no stock when created.
  const auto untracked = add_product("Gift wrap", 5, 1, false);
  // The 5 asked for is dropped without an error: no stock, and no history row either.
  EXPECT_EQ(ok("get_product", {{"id", untracked}})["quantity_on_hand"], 0.0);
  EXPECT_EQ(ok("get_stock_history", {{"productId", untracked}}), json::array());
}

TEST_F(ProductCommandsTest, DeleteIsRefusedWhileAnyRowRefersToTheProduct) {
  // One row per table whose lines can name a product. A new table of that kind needs its own row
  // here, or its part of the delete guard goes untested.
  struct Case {
    const char* table;
    const char* insert;  // ?1 is the product
  } cases[] = {
      {"invoice_line_items", "INSERT INTO invoice_line_items (invoice_id, description, product_id) VALUES (1, 'x', ?1)"},
      {"estimate_line_items", "INSERT INTO estimate_line_items (estimate_id, description, product_id) VALUES (1, 'x', ?1)"},
      {"purchase_order_line_items",
       "INSERT INTO purchase_order_line_items (purchase_order_id, description, product_id) VALUES (1, 'x', ?1)"},
      {"sales_order_line_items",
       "INSERT INTO sales_order_line_items (sales_order_id, description, product_id) VALUES (1, 'x', ?1)"},
      {"bill_line_items",
       "INSERT INTO bill_line_items (bill_id, account_id, description, product_id) VALUES (1, 1, 'x', ?1)"},
      {"vendor_credit_lines",
       "INSERT INTO vendor_credit_lines (credit_id, description, quantity, unit_cost, account_id, amount, product_id) "
       "VALUES (1, 'x', 1, 1, 1, 1, ?1)"},
      {"sales_receipt_lines", "INSERT INTO sales_receipt_lines (receipt_id, product_id) VALUES (1, ?1)"},
      {"customer_credit_lines", "INSERT INTO customer_credit_lines (credit_id, product_id) VALUES (1, ?1)"},
  };
  for (const auto& c : cases) {
    // A new product for each table, so the one reference inserted below is the sole reason for the
    // refusal.
    const auto id = add_product(std::string("Used on ") + c.table);
    {
      // The documents themselves are not the subject here, only the reference to the product.
      auto conn = db->lock();
      // Invoice 1 and the other parent rows do not exist, so the insert would fail with foreign
      // keys on. They are switched back on over the same connection before the block ends and
      // gives up the lock, ahead of the delete command.
      ASSERT_TRUE(conn.exec("PRAGMA foreign_keys = OFF").has_value());
      auto st = conn.prepare(c.insert);
      ASSERT_TRUE(st.has_value()) << c.table << ": " << st.error().message;
      st->bind_all(id);
      EXPECT_TRUE(st->run().has_value()) << c.table;
      ASSERT_TRUE(conn.exec("PRAGMA foreign_keys = ON").has_value());
    }
    EXPECT_EQ(rejected("delete_product", {{"id", id}}),
              "Validation error: Cannot delete product with existing history. Deactivate it instead.")
        << c.table;
    EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM products WHERE id = ?1", id), 1) << c.table;
  }

  // No document names this product: the history row written for its starting stock of 3 is enough
  // to block the delete.
  const auto counted = add_product("Counted", 3);
  EXPECT_EQ(rejected("delete_product", {{"id", counted}}),
            "Validation error: Cannot delete product with existing history. Deactivate it instead.");

  const auto unused = add_product("Unused");
  EXPECT_TRUE(ok("delete_product", {{"id", unused}}).is_null());
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM products WHERE id = ?1", unused), 0);
  // Deleting an id that does not exist succeeds with the same null answer, unlike get_product and
  // update_product, which report it as not found.
  EXPECT_TRUE(ok("delete_product", {{"id", 424242}}).is_null());
}

TEST_F(ProductCommandsTest, EachChangeWritesItsAuditEntry) {
  const auto id = add_product("Kettle", 0, 0, true, "K-1");
  auto p = ok("get_product", {{"id", id}});
  p["name"] = "Electric Kettle";
  // Sent as an empty string but audited as null below: the entry records the value as stored, not
  // as typed.
  p["sku"] = "";
  ok("update_product", {{"product", p}});
  ok("delete_product", {{"id", id}});

  // Taken after the last command has finished, since c holds the lock until the end of the test.
  auto c = db->lock();
  auto st = c.prepare(
      "SELECT action, old_values, new_values FROM audit_log WHERE table_name = 'products' AND record_id = ?1 "
      "ORDER BY id");
  ASSERT_TRUE(st.has_value());
  st->bind_all(id);
  std::vector<std::vector<std::optional<std::string>>> rows;
  while (*st->step()) rows.push_back({*st->get_opt_text(0), *st->get_opt_text(1), *st->get_opt_text(2)});
  using V = std::vector<std::optional<std::string>>;
  // An assertion rather than an expectation, because the lines below index the rows.
  ASSERT_EQ(rows.size(), 3u);
  // An insert has no old values and a delete no new ones. The new values of one entry are the old
  // values of the next, so the three read as an unbroken chain.
  EXPECT_EQ(rows[0], (V{"INSERT", std::nullopt, R"({"name":"Kettle","sku":"K-1"})"}));
  EXPECT_EQ(rows[1], (V{"UPDATE", R"({"name":"Kettle","sku":"K-1"})", R"({"name":"Electric Kettle","sku":null})"}));
  EXPECT_EQ(rows[2], (V{"DELETE", R"({"name":"Electric Kettle","sku":null})", std::nullopt}));
}

TEST_F(ProductCommandsTest, AQuantitySetOnTheProductIsAuditedAsAStockAdjustment) {
  const auto id = add_product("Mug", 12);
  auto p = ok("get_product", {{"id", id}});
  p["unit_price"] = 4;
  ok("update_product", {{"product", p}});  // no quantity change, no entry
  p["quantity_on_hand"] = 9;
  ok("update_product", {{"product", p}});
  auto c = db->lock();
  // For these entries record_id holds the product's id, not that of the adjustment, which is why
  // the product's id is bound here.
  auto st = c.prepare(
      "SELECT new_values FROM audit_log WHERE table_name = 'stock_adjustments' AND record_id = ?1 ORDER BY id");
  ASSERT_TRUE(st.has_value());
  st->bind_all(id);
  std::vector<std::string> values;
  while (*st->step()) values.push_back(*st->get_text(0));
  const auto prefix = R"({"adjustment_type":"adjustment_set","product_id":)" + std::to_string(id);
  // The entries hold the change and not the new quantity: 12 - 0 = 12.0 on create, then 9 - 12 =
  // -3.0. The price edit between them adds nothing.
  EXPECT_EQ(values, (std::vector<std::string>{prefix + R"(,"quantity_change":12.0})",
                                              prefix + R"(,"quantity_change":-3.0})"}));
}

TEST_F(ProductCommandsTest, AnAccountantsCopyRefusesEveryChangeButAnswersReads) {
  // The product has to be added before the books are marked, because afterwards create_product is
  // refused as well.
  const auto id = add_product("Vase", 4, 10);
  mark_accountant_copy();
  const std::string refusal =
      "Business rule violation: This is an accountant's copy of Harbor Supply, exported 2024-06-01 09:00:00. "
      "It can be reviewed but not changed \u2014 changes belong in the business's own books.";
  auto p = ok("get_product", {{"id", id}});
  // The record sent differs from the stored one, so the update would really change stock if it got
  // through; the later read of 4 shows that it did not.
  p["quantity_on_hand"] = 9;
  EXPECT_EQ(rejected("create_product", {{"product", {{"name", "Bowl"}}}}), refusal);
  EXPECT_EQ(rejected("update_product", {{"product", p}}), refusal);
  EXPECT_EQ(rejected("delete_product", {{"id", id}}), refusal);
  EXPECT_EQ(rejected("adjust_stock", {{"productId", id}, {"quantityChange", 1}, {"adjustmentType", "adjustment_add"},
                                      {"notes", nullptr}}),
            refusal);
  // Posting the valuation writes to the books and is refused, while working it out for the same
  // day, further down, is a read and is answered.
  EXPECT_EQ(rejected("post_inventory_valuation", {{"asOfDate", "2024-06-15"}}), refusal);
  EXPECT_EQ(ok("get_products", {{"filter", json::object()}}).size(), 1u);
  EXPECT_EQ(ok("get_product", {{"id", id}})["quantity_on_hand"], 4.0);
  EXPECT_TRUE(ok("get_inventory_valuation", {{"asOfDate", "2024-06-15"}}).is_object());
  // Zero covers the refused posting and also the setup: adding 4 pieces at a cost of 10 makes a
  // history row but no journal entry.
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM journal_entries"), 0);
}

}  // namespace
}  // namespace velquorn::test
