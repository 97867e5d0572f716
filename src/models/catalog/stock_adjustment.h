#pragma once
// One change of a product's stock: a row of `stock_adjustments`, as the stock history shows it.
#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/record_fields.h"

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

VQ_REPLY(StockAdjustment, table("stock_adjustments"),
         VQ_OUT(id), VQ_OUT(product_id), VQ_OUT(adjustment_type), VQ_OUT(quantity_change),
         VQ_OUT(quantity_before), VQ_OUT(quantity_after), VQ_OUT(unit_cost), VQ_OUT(reference_type),
         VQ_OUT(reference_id), VQ_OUT(notes), VQ_OUT(adjusted_by), VQ_OUT(adjusted_at));

// Reads the columns by name.
Result<StockAdjustment> map_stock_adjustment_row(const db::Statement& st);

}  // namespace velquorn::models
