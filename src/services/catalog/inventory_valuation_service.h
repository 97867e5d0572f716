#pragma once
// What the stock of the tracked products was worth at the end of a day, at each product's
// current cost, against the inventory account's balance in the books on that day; and the
// adjusting entry that brings the account to that value against Cost of Goods Sold.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/database.h"
#include "models/catalog/inventory_valuation.h"

namespace velquorn::inventory_valuation_service {

inline constexpr std::string_view kSourceType = "inventory_valuation";

using models::InventoryValuation;
using models::InventoryValuationLine;

// Computes the valuation as of a "YYYY-MM-DD" day (anything else: Validation "Choose the date to
// value the inventory on."). A day's quantity is today's quantity less every stock change dated
// after it: sales, purchases and returns on their document's date, every other change on the
// UTC date it was recorded. Finding the inventory account makes a hidden one active again.
Result<InventoryValuation> compute_valuation(db::Database& db, std::string_view as_of);

// Posts the adjusting entry ("INV-" number, source "inventory_valuation") that moves the
// inventory account by the difference against Cost of Goods Sold, and answers its id; none when
// the difference is under half a cent. A blocked day is refused (BusinessRule, the blocked text).
// The figures cannot change between the computation and the posting.
Result<std::optional<std::int64_t>> post_valuation(db::Database& db, std::string_view as_of);

}  // namespace velquorn::inventory_valuation_service
