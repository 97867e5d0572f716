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

namespace velquorn::db {
class Database;
class Statement;
}  // namespace velquorn::db

namespace velquorn::tax_rate_service {

struct TaxRate {
  std::optional<std::int64_t> id;
  std::string name;
  double rate = 0;  // a percentage: 7.25 is 7.25 per cent
  std::optional<std::string> description;
  bool is_default = false;  // any number of rates may be defaults
  bool is_active = true;
  std::optional<std::int64_t> jurisdiction_id;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};

void to_json(json& j, const TaxRate& r);
// `name` and `rate` are required; the flags default to not-default and active; the rest to null.
Status read_input(const json& j, TaxRate& out);
void from_json(const json& j, TaxRate& out);

// One row of `tax_rates`, by column name; the flags are true only for the stored value 1.
Result<TaxRate> map_tax_rate_row(const db::Statement& st);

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
