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
// The field check of a vendor: a company name, a well-formed email, a known tax ID type, terms
// not below zero and a discount percent from 0 to 100. Refused with the validation kind, except
// the bare "Payment terms cannot be negative" the page has always shown.
Status check_vendor(const models::Vendor& vendor);
// Every new vendor comes in here, so none skips the check or its audit row ("vendors", INSERT,
// its company name and email), written in the same transaction (the caller's when one is open).
// Inserts the vendor (numbered when it has no number, or an empty one); answers the new id.
Result<std::int64_t> create_vendor(db::Database& db, const models::Vendor& vendor);
// Checks the vendor and rewrites it, audited as UPDATE with the name and email before and after.
Status update_vendor(db::Database& db, const models::Vendor& vendor);
// Deletes the vendor, audited as DELETE; refused as remove_vendor refuses.
Status delete_vendor(db::Database& db, std::int64_t id);
// Rewrites every field but the number; Validation "Vendor ID required" without an id.
Status update_vendor_row(db::Database& db, const models::Vendor& vendor);
// Refused while a bill or purchase order names the vendor.
Status remove_vendor(db::Database& db, std::int64_t id);
// Vendors by name with the balance of their unpaid and partly paid bills.
Result<std::vector<models::VendorSummary>> query_vendors(db::Database& db,
                                                         const models::VendorFilter& filter);

}  // namespace velquorn::vendor_service
