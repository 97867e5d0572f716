#pragma once
// One change of a product's stock: a row of `stock_adjustments`, as the stock history shows it.
#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"

namespace velquorn::models {

struct StockAdjustment {
  std::optional<std::int64_t> id;
  std::int64_t product_id = 0;
  std::string adjustment_type;  // "sale", "purchase", "adjustment_add", ...
  double quantity_change = 0;   // signed; positive adds stock
  double quantity_before = 0;
  double quantity_after = 0;
  std::optional<double> unit_cost;
  std::optional<std::string> reference_type;  // the document kind, "manual" for a manual change
  std::optional<std::int64_t> reference_id;
  std::optional<std::string> notes;
  std::optional<std::string> adjusted_by;
  std::optional<std::string> adjusted_at;  // "YYYY-MM-DD HH:MM:SS" (UTC)
};

// Reads the columns by name.
Result<StockAdjustment> map_stock_adjustment_row(const db::Statement& st);

void to_json(json& j, const StockAdjustment& a);

}  // namespace velquorn::models
