#pragma once
// A product: one row of `products`, and the filter of the product list.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"

namespace velquorn::models {

struct Product {
  std::optional<std::int64_t> id;
  std::optional<std::string> sku;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::int64_t> category_id;
  double unit_price = 0;
  double cost_price = 0;
  bool track_inventory = true;
  double quantity_on_hand = 0;
  double reorder_point = 0;
  double reorder_quantity = 0;
  std::string unit_of_measure = "each";
  std::optional<std::int64_t> income_account_id;
  std::optional<std::int64_t> expense_account_id;
  std::optional<std::int64_t> asset_account_id;
  std::optional<std::int64_t> tax_rate_id;
  std::optional<std::int64_t> vendor_id;
  bool is_taxable = true;
  bool is_service = false;
  bool is_active = true;
  std::optional<std::string> created_at;  // "YYYY-MM-DD HH:MM:SS" (UTC), as stored
  std::optional<std::string> updated_at;
  std::int64_t row_version = 0;
};

inline constexpr std::string_view kProductById = "SELECT * FROM products WHERE id = ?1";

// The positions of the product's columns in a result, found by name once per statement so that
// a long list does not look every column up again on every row.
struct ProductColumns {
  int id, sku, name, description, category_id, unit_price, cost_price, track_inventory,
      quantity_on_hand, reorder_point, reorder_quantity, unit_of_measure, income_account_id,
      expense_account_id, asset_account_id, tax_rate_id, vendor_id, is_taxable, is_service,
      is_active, created_at, updated_at, row_version;
  static Result<ProductColumns> of(const db::Statement& st);
};

// Reads the columns of "SELECT * FROM products" by name. A flag is true only for the stored value
// 1; an amount stored as NULL reads 0 and a NULL unit reads "each", as the columns' defaults would
// have given, so one odd imported row cannot hide the whole list.
Result<Product> map_product_row(const db::Statement& st);
Result<Product> map_product_row(const db::Statement& st, const ProductColumns& cols);

void to_json(json& j, const Product& p);
// Only `name` is required. Absent fields take the defaults above; an amount or flag sent as null
// is refused, an optional field sent as null is none; unknown keys are ignored.
Status read_input(const json& j, Product& out);
void from_json(const json& j, Product& out);

// The product list's filter; every field may be left out.
struct ProductFilter {
  std::optional<std::string> search;  // matches name, sku or description (LIKE, wildcards live)
  std::optional<std::int64_t> category_id;
  std::optional<bool> is_active;
  std::optional<bool> low_stock;  // true: tracked products at or below their reorder point
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};

void to_json(json& j, const ProductFilter& f);
Status read_input(const json& j, ProductFilter& out);
void from_json(const json& j, ProductFilter& out);

}  // namespace velquorn::models
