#include "models/catalog/stock_adjustment.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

Result<StockAdjustment> map_stock_adjustment_row(const db::Statement& st) {
  using namespace rows;
  StockAdjustment a;
  VQ_READ(a.id, int64(st, "id"));
  VQ_READ(a.product_id, int64(st, "product_id"));
  VQ_READ(a.adjustment_type, text(st, "adjustment_type"));
  VQ_READ(a.quantity_change, amount(st, "quantity_change"));
  VQ_READ(a.quantity_before, amount(st, "quantity_before"));
  VQ_READ(a.quantity_after, amount(st, "quantity_after"));
  VQ_READ(a.unit_cost, opt_amount(st, "unit_cost"));
  VQ_READ(a.reference_type, opt_text(st, "reference_type"));
  VQ_READ(a.reference_id, opt_int64(st, "reference_id"));
  VQ_READ(a.notes, opt_text(st, "notes"));
  VQ_READ(a.adjusted_by, opt_text(st, "adjusted_by"));
  VQ_READ(a.adjusted_at, opt_text(st, "adjusted_at"));
  return a;
}

void to_json(json& nlohmann_json_j, const StockAdjustment& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, product_id, adjustment_type, quantity_change, quantity_before, quantity_after,
              unit_cost, reference_type, reference_id, notes, adjusted_by, adjusted_at)
}

}  // namespace velquorn::models
