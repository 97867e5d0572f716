/*
 * Defines the StockAdjustment reply and reads its row through the shared map_row template.
 */
#include "models/catalog/stock_adjustment.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(StockAdjustment);

Result<StockAdjustment> map_stock_adjustment_row(const db::Statement& st) {
  return map_row<StockAdjustment>(st);
}

}  // namespace velquorn::models
