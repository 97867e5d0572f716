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
namespace velquorn::security {
struct SessionKey;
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
//
// A tax ID of the type "ssn" (a sole proprietor's social security number) is kept as employees'
// numbers are: encrypted under the held password while encryption is on (refused, as
// encrypt_if_enabled refuses, while no password is held), and shown masked (shown_tax_id). An
// employer number is kept as given. `key` is the held encryption password; none holds none.
Result<std::int64_t> create_vendor(db::Database& db, const models::Vendor& vendor,
                                   const security::SessionKey* key = nullptr);
// Checks the vendor and rewrites it, audited as UPDATE with the name and email before and after.
// A tax ID sent back as the mask it was shown keeps the number on file.
Status update_vendor(db::Database& db, const models::Vendor& vendor,
                     const security::SessionKey* key = nullptr);

// What the page is shown of a tax ID as stored: a social security number as "•••-••-" and its
// last four digits (bullets alone when it cannot be opened); an employer number as it is.
std::optional<std::string> shown_tax_id(db::Database& db, const security::SessionKey* key,
                                        const std::optional<std::string>& stored,
                                        std::string_view tax_id_type);
// Whether a tax ID the page sent is the mask shown_tax_id gave it.
bool is_shown_mask(const std::optional<std::string>& sent);
// The vendor as the page sees it: load_vendor with its tax ID as shown_tax_id shows it.
Result<models::Vendor> vendor_for_page(db::Database& db, const security::SessionKey* key,
                                       std::int64_t id);
// Deletes the vendor, audited as DELETE; refused as remove_vendor refuses.
Status delete_vendor(db::Database& db, std::int64_t id);
// Rewrites every field but the number, the tax ID kept as create_vendor keeps it; Validation
// "Vendor ID required" without an id.
Status update_vendor_row(db::Database& db, const models::Vendor& vendor,
                         const security::SessionKey* key = nullptr);
// Refused while a bill or purchase order names the vendor.
Status remove_vendor(db::Database& db, std::int64_t id);
// Vendors by name with the balance of their unpaid and partly paid bills.
Result<std::vector<models::VendorSummary>> query_vendors(db::Database& db,
                                                         const models::VendorFilter& filter);

}  // namespace velquorn::vendor_service
