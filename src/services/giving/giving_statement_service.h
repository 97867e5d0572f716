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

namespace velquorn::db {
class Database;
}

namespace velquorn::giving {

inline constexpr std::string_view kSalesReceiptGift = "sales_receipt";
inline constexpr std::string_view kPaymentGift = "payment";

struct GivingDonor {
  std::int64_t customer_id = 0;
  std::string customer_name;
  // As stored, spaces and all.
  std::optional<std::string> email;
  std::int64_t gift_count = 0;
  // As SQLite adds the amounts: not rounded.
  double total = 0;
};
VQ_JSON_RECORD(GivingDonor, customer_id, customer_name, email, gift_count, total)

struct GivingGift {
  std::string source_type;  // kSalesReceiptGift or kPaymentGift
  std::int64_t source_id = 0;
  std::string date;
  double amount = 0;
  // The receipt's number, or the paid invoice's.
  std::string document_number;
  std::optional<std::string> reference;
  std::optional<std::string> description;
  // The receipt's income account; never for a payment.
  std::optional<std::string> income_account;
};
VQ_JSON_RECORD(GivingGift, source_type, source_id, date, amount, document_number, reference,
               description, income_account)

struct GivingStatement {
  std::int64_t customer_id = 0;
  std::string customer_name;
  std::optional<std::string> email;
  std::vector<std::string> address_lines;
  std::string start_date;
  std::string end_date;
  // By date, then by source id.
  std::vector<GivingGift> gifts;
  double total = 0;
};
VQ_JSON_RECORD(GivingStatement, customer_id, customer_name, email, address_lines, start_date,
               end_date, gifts, total)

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
