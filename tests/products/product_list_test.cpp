// The product list: search, category, active and low-stock filters, natural name order and paging.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "products/products_fixture.h"

namespace velquorn::test {
namespace {

// The product list is compared by name alone, as vectors, so every expectation checks the order of
// the reply as well as which rows are in it.
class ProductListTest : public ProductsTest {
 protected:
  // An empty object is sent like any other filter, which makes the unfiltered reply one more case
  // in the tables below.
  std::vector<std::string> names(json filter) {
    std::vector<std::string> out;
    for (const auto& p : ok("get_products", {{"filter", std::move(filter)}})) out.push_back(p["name"]);
    return out;
  }
  std::int64_t create(json product) { return ok("create_product", {{"product", std::move(product)}})["id"]; }
};

using Names = std::vector<std::string>;

// The five products are chosen so that a filter that is dropped, or joined with OR instead of AND,
// changes at least one expected list. Search "widget" alone gives three names, for example, and
// adding category 1 removes Gnome.
TEST_F(ProductListTest, FiltersCombineAsTheyAreGiven) {
  exec("INSERT INTO product_categories (id, name) VALUES (1, 'Hardware'), (2, 'Garden')");
  // Quantity 5 against reorder point 5 sits on the low-stock boundary and must be listed, while
  // the 9 against 5 of Widget 2 must not.
  create({{"name", "Widget 10"}, {"sku", "W-10"}, {"category_id", 1}, {"quantity_on_hand", 5}, {"reorder_point", 5}});
  create({{"name", "Widget 2"}, {"sku", "W-2"}, {"category_id", 1}, {"quantity_on_hand", 9}, {"reorder_point", 5}});
  create({{"name", "abc"}, {"description", "three letters"}, {"category_id", 2}, {"quantity_on_hand", 1},
          {"reorder_point", 2}, {"is_active", false}});
  // 0 is below 10, so tracking being off is what keeps this product out of the low-stock lists.
  create({{"name", "Gnome"}, {"description", "garden widget"}, {"category_id", 2}, {"quantity_on_hand", 0},
          {"reorder_point", 10}, {"track_inventory", false}});
  // No reorder point and no category are given: -2 must still count as low, and category filters
  // must leave the row out.
  create({{"name", "Edging 100%"}, {"sku", "E_1"}, {"quantity_on_hand", -2}});

  struct Case {
    const char* what;
    json filter;
    Names expected;
  } cases[] = {
      {"everything, inactive included, in natural order", json::object(),
       {"abc", "Edging 100%", "Gnome", "Widget 2", "Widget 10"}},
      {"empty search matches all", {{"search", ""}}, {"abc", "Edging 100%", "Gnome", "Widget 2", "Widget 10"}},
      {"search ignores ASCII case", {{"search", "widget"}}, {"Gnome", "Widget 2", "Widget 10"}},
      {"search reads sku", {{"search", "w-1"}}, {"Widget 10"}},
      {"search reads description", {{"search", "letters"}}, {"abc"}},
      {"underscore is any one character", {{"search", "a_c"}}, {"abc"}},
      {"percent is any run", {{"search", "d%0"}}, {"Edging 100%", "Widget 10"}},
      {"category", {{"category_id", 2}}, {"abc", "Gnome"}},
      {"active only", {{"is_active", true}}, {"Edging 100%", "Gnome", "Widget 2", "Widget 10"}},
      {"inactive only", {{"is_active", false}}, {"abc"}},
      {"low stock: tracked at or below the reorder point", {{"low_stock", true}}, {"abc", "Edging 100%", "Widget 10"}},
      {"low stock false adds nothing", {{"low_stock", false}}, {"abc", "Edging 100%", "Gnome", "Widget 2", "Widget 10"}},
      {"low stock and active", {{"low_stock", true}, {"is_active", true}}, {"Edging 100%", "Widget 10"}},
      {"search, category and active", {{"search", "widget"}, {"category_id", 1}, {"is_active", true}},
       {"Widget 2", "Widget 10"}},
      {"nothing matches", {{"search", "zzz"}}, {}},
      {"unknown keys are ignored", {{"colour", "red"}, {"category_id", 1}}, {"Widget 2", "Widget 10"}},
  };
  // The cases read and never write, so their order does not matter and new ones can be added
  // anywhere.
  for (const auto& c : cases) EXPECT_EQ(names(c.filter), c.expected) << c.what;
}

// The expected pages rest on natural name order: plain text order would put "Item 10" straight
// after "Item 1" and shift every page.
TEST_F(ProductListTest, PagesOnlyWhenAskedTo) {
  for (int i = 1; i <= 120; ++i) create({{"name", "Item " + std::to_string(i)}});
  auto item = [](int i) { return "Item " + std::to_string(i); };
  // Both ends are included. Page 3 of 25 skips 2 * 25 = 50 rows, hence range(51, 75).
  auto range = [&](int from, int to) {
    Names out;
    for (int i = from; i <= to; ++i) out.push_back(item(i));
    return out;
  };
  struct Case {
    const char* what;
    json filter;
    Names expected;
  } cases[] = {
      {"no paging: every row", json::object(), range(1, 120)},
      {"page 2 of the default 50", {{"page", 2}}, range(51, 100)},
      {"per page alone is the first page", {{"per_page", 7}}, range(1, 7)},
      {"page 3 of 25", {{"page", 3}, {"per_page", 25}}, range(51, 75)},
      {"per page 0 is one row", {{"page", 4}, {"per_page", 0}}, {item(4)}},
      {"negative per page is one row", {{"page", 2}, {"per_page", -3}}, {item(2)}},
      {"page 0 is the first page", {{"page", 0}, {"per_page", 2}}, range(1, 2)},
      {"negative page is the first page", {{"page", -5}, {"per_page", 2}}, range(1, 2)},
      {"past the end is empty", {{"page", 99}, {"per_page", 50}}, {}},
      {"a page far out does not overflow", {{"page", 2147483647}, {"per_page", 2147483647}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(c.filter), c.expected) << c.what;
  // A fractional page is refused, not rounded; call is used because the refusal itself is the
  // expected reply.
  EXPECT_FALSE(call("get_products", {{"filter", {{"page", 1.5}}}}).ok);
}

}  // namespace
}  // namespace velquorn::test
