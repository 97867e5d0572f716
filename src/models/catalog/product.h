#pragma once
// A product: one row of `products`, and the filter of the product list.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/record_fields.h"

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

// Only `name` is required. Absent fields take the defaults above; an amount or flag sent as null
// is refused, an optional field sent as null is none; unknown keys are ignored.
// Its row is "SELECT * FROM products", read by name. A flag is true only for the stored value 1;
// an amount stored as NULL reads 0 and a NULL unit reads "each", as the columns' defaults would
// have given, so one odd imported row cannot hide the whole list.
VQ_RECORD(Product, table("products"),
          VQ_OPT(id), VQ_OPT(sku), VQ_REQ(name), VQ_OPT(description), VQ_OPT(category_id),
          VQ_DEF(unit_price, 0.0).row_or(0.0), VQ_DEF(cost_price, 0.0).row_or(0.0),
          VQ_DEF(track_inventory, true).flag64().row_or(false),
          VQ_DEF(quantity_on_hand, 0.0).row_or(0.0), VQ_DEF(reorder_point, 0.0).row_or(0.0),
          VQ_DEF(reorder_quantity, 0.0).row_or(0.0), VQ_DEF(unit_of_measure, "each").row_or("each"),
          VQ_OPT(income_account_id), VQ_OPT(expense_account_id), VQ_OPT(asset_account_id),
          VQ_OPT(tax_rate_id), VQ_OPT(vendor_id), VQ_DEF(is_taxable, true).flag64().row_or(false),
          VQ_DEF(is_service, false).flag64().row_or(false),
          VQ_DEF(is_active, true).flag64().row_or(false), VQ_OPT(created_at), VQ_OPT(updated_at),
          VQ_OUT(row_version), skip_column("created_by"), skip_column("updated_by"));

Result<Product> map_product_row(const db::Statement& st);
// The same, with the columns' positions kept from row to row of one statement, so that a long
// list does not look every column up again on every row: keep one ProductColumns beside the loop.
using ProductColumns = record::ColumnPositions;
Result<Product> map_product_row(const db::Statement& st, ProductColumns& columns);

// The product list's filter; every field may be left out.
struct ProductFilter {
  std::optional<std::string> search;  // matches name, sku or description (LIKE, wildcards live)
  std::optional<std::int64_t> category_id;
  std::optional<bool> is_active;
  std::optional<bool> low_stock;  // true: tracked products at or below their reorder point
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};
VQ_RECORD(ProductFilter, no_rows,
          VQ_OPT(search), VQ_OPT(category_id), VQ_OPT(is_active), VQ_OPT(low_stock), VQ_OPT(page),
          VQ_OPT(per_page));

}  // namespace velquorn::models
