#pragma once
// What a donor gave: the standing sales receipts of a customer and the standing payments of the
// customer's invoices, dated within a period (both ends included, compared as text). The donors
// of a period with their counts and totals, one donor's statement, and the receipt of one gift.
// Nothing here writes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/giving/giving.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::giving {

inline constexpr std::string_view kSalesReceiptGift = "sales_receipt";
inline constexpr std::string_view kPaymentGift = "payment";

using models::GivingDonor;
using models::GivingGift;
using models::GivingStatement;

// Both ends at least ten bytes and the start not after the end, as bytes; no calendar check.
Status validate_giving_period(std::string_view start, std::string_view end);

// Everyone who gave in the period: the largest total first, equal totals by name (binary order).
Result<std::vector<GivingDonor>> query_giving_donors(db::Database& db, std::string_view start,
                                                     std::string_view end);

// One donor's gifts with the name and address; the total rounded to cents. A customer that does
// not exist is its NotFound, even without gifts.
Result<GivingStatement> load_giving_statement(db::Database& db, std::int64_t customer_id,
                                              std::string_view start, std::string_view end);

// The statement of the gift's own day cut down to that one gift; its total is the gift's amount
// as stored, not rounded. Only a standing gift is found.
Result<GivingStatement> load_gift_receipt(db::Database& db, std::string_view source_type,
                                          std::int64_t source_id);

}  // namespace velquorn::giving
