#pragma once
// Vendors: reading, numbering, checking, writing, deleting and listing them with their open
// balances.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "models/purchases/vendor.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::vendor_service {

// NotFound "Vendor {id} not found" for any failure of the read.
Result<models::Vendor> load_vendor(db::Database& db, std::int64_t id);
// The next "V-" number: one more than the highest number in use, at least four digits.
Result<std::string> next_vendor_number(db::Database& db);
// Inserts the vendor (numbered when it has no number, or an empty one); answers the new id.
Result<std::int64_t> insert_vendor(db::Database& db, const models::Vendor& vendor);
// The first failed field check as the text the page shows, or none.
std::optional<std::string> validate_vendor(const models::Vendor& vendor);
// Rewrites every field but the number; Validation "Vendor ID required" without an id.
Status update_vendor_row(db::Database& db, const models::Vendor& vendor);
// Refused while a bill or purchase order names the vendor.
Status remove_vendor(db::Database& db, std::int64_t id);
// Vendors by name with the balance of their unpaid and partly paid bills.
Result<std::vector<models::VendorSummary>> query_vendors(db::Database& db,
                                                         const models::VendorFilter& filter);

}  // namespace velquorn::vendor_service
