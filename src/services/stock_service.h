#pragma once
// The stock of products as the product page works on it: the manual adjustment and the latest
// rows of a product's stock history. Documents move stock through
// sales_receipt_service::record_stock_adjustment.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "db/database.h"
#include "models/product.h"
#include "models/stock_adjustment.h"

namespace velquorn::stock_service {

inline constexpr int kHistoryLimit = 100;

// The 100 newest stock adjustments of a product, newest first (by adjusted_at; ties by id,
// newest first). No rows, or no such product, gives an empty list.
Result<std::vector<models::StockAdjustment>> query_stock_history(db::Database& db,
                                                                 std::int64_t product_id);

// The manual adjustment: moves a tracked product's stock by `quantity_change` with a history row
// (reference "manual"), in one transaction; an untracked product is left as it is. Any adjustment
// type, a change of 0 and a resulting negative stock are accepted. Writes one audit entry (its
// failure ignored) and answers the product as read afterwards. A missing product is the Database
// error "Query returned no rows", with no audit entry.
Result<models::Product> adjust_stock(db::Database& db, std::int64_t product_id,
                                     double quantity_change, std::string_view adjustment_type,
                                     const std::optional<std::string>& notes);

// The audit values of an adjustment: {"adjustment_type", "product_id", "quantity_change"}.
std::string stock_adjustment_audit_json(std::string_view adjustment_type, std::int64_t product_id,
                                        double quantity_change);

}  // namespace velquorn::stock_service
