#pragma once
// The company's sales tax rates (`tax_rates`): named percentages, optionally defaults, optionally
// reported for a tax jurisdiction. Rates are never deleted; a rate saved inactive drops out of
// the list.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/sales_tax/tax_rate.h"

namespace velquorn::db {
class Database;
}  // namespace velquorn::db

namespace velquorn::tax_rate_service {

using TaxRate = models::TaxRate;

// The active rates, by name in byte order.
Result<std::vector<TaxRate>> query_active_tax_rates(db::Database& db);

// Inserts the rate (its id and times are not used) and answers the new row id.
Result<std::int64_t> insert_tax_rate_row(db::Database& db, const TaxRate& rate);

// Overwrites every stored field of the row `rate.id` with the record's values; an id that names
// no row changes nothing. Without an id: Validation "Tax rate ID required", nothing written.
Status update_tax_rate_row(db::Database& db, const TaxRate& rate);

// The customer's own rate, when it has one to charge: none for a tax-exempt customer, one without
// a rate, or one whose rate is not among the active rates (a failing rate query counts as not
// found). A missing customer is load_customer's error.
struct CustomerTaxRate {
  std::int64_t id = 0;
  double rate = 0;  // a percentage
};
Result<std::optional<CustomerTaxRate>> lookup_customer_tax_rate(db::Database& db,
                                                                std::int64_t customer_id);

}  // namespace velquorn::tax_rate_service
