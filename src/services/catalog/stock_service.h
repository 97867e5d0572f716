#pragma once
// The stock of products: the one writer through which every change of a product's stock goes,
// whichever document causes it, the manual adjustment and the latest rows of a product's stock
// history.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "db/database.h"
#include "models/catalog/product.h"
#include "models/catalog/stock_adjustment.h"

namespace velquorn::stock_service {

inline constexpr int kHistoryLimit = 100;

// Moves a tracked product's quantity_on_hand by `quantity_change` (signed; the result may go
// below zero) and logs one stock_adjustments row with the quantities before and after and the
// document that caused it. For a product that does not track inventory nothing changes and the
// call succeeds. A missing product (or a NULL quantity or flag) is a Database error, nothing
// written.
//
// Opens no transaction: the update and the history row must stand or fall together with the
// caller's document, so callers run it inside their own transaction.
Status record_stock_adjustment(db::Database& db, std::int64_t product_id, double quantity_change,
                               std::string_view adjustment_type,
                               std::optional<std::string_view> reference_type,
                               std::optional<std::int64_t> reference_id,
                               std::optional<std::string_view> notes);


// The 100 newest stock adjustments of a product, newest first (by adjusted_at; ties by id,
// newest first). No rows, or no such product, gives an empty list.
Result<std::vector<models::StockAdjustment>> query_stock_history(db::Database& db,
                                                                 std::int64_t product_id);

// The manual adjustment: moves a tracked product's stock by `quantity_change` with a history row
// (reference "manual"), in one transaction; an untracked product is left as it is. Any adjustment
// type, a change of 0 and a resulting negative stock are accepted. Writes one audit entry (its
// failure ignored) and answers the product as read afterwards. A missing product is NotFound
// "Product {id} not found", with no audit entry.
Result<models::Product> adjust_stock(db::Database& db, std::int64_t product_id,
                                     double quantity_change, std::string_view adjustment_type,
                                     const std::optional<std::string>& notes);

// The audit values of an adjustment: {"adjustment_type", "product_id", "quantity_change"}.
std::string stock_adjustment_audit_json(std::string_view adjustment_type, std::int64_t product_id,
                                        double quantity_change);

}  // namespace velquorn::stock_service
