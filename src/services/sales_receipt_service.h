#pragma once
// Cash sales. For now this module holds the one writer through which every change of a product's
// stock goes, whichever document causes it.
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/error.h"
#include "db/database.h"

namespace velquorn::sales_receipt_service {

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

}  // namespace velquorn::sales_receipt_service
