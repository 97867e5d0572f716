#pragma once
// The tax jurisdictions a company collects sales tax for and files returns with. What documents
// charge comes from the tax rates, each of which may point at one jurisdiction; the rate kept
// here is the published one, for reference.
#include <cstdint>
#include <vector>

#include "common/error.h"
#include "models/sales_tax/sales_tax.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::tax_jurisdiction_service {

// NotFound "Tax jurisdiction {id} not found" for any failure, a missing row included.
Result<models::TaxJurisdiction> load_tax_jurisdiction(db::Database& db, std::int64_t id);

// By name; the filter's texts compare exactly. A row that cannot be read fails the list.
Result<std::vector<models::TaxJurisdictionListRow>> list_tax_jurisdictions(
    db::Database& db, const models::TaxJurisdictionFilter& filter);

// Stores the record and stamps the rate's time; answers the new id. The published rate is a
// percentage: outside 0 to 100 it is refused ("Tax rate must be between 0 and 100").
Result<std::int64_t> insert_tax_jurisdiction(db::Database& db, const models::TaxJurisdiction& j);

// Rewrites every editable column; the rate's time moves only when the rate changes by more
// than 1e-9. Validation "Jurisdiction ID required" without an id, then the rate's check; an id
// without a row changes nothing.
Status update_tax_jurisdiction_row(db::Database& db, const models::TaxJurisdiction& j);

// Refused while a filing or any tax row of a document refers to the jurisdiction; otherwise the
// tax rates pointing at it are unlinked and the row removed, together.
Status delete_tax_jurisdiction_row(db::Database& db, std::int64_t id);

}  // namespace velquorn::tax_jurisdiction_service
