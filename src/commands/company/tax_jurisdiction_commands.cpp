/*
 * Looks up the freight tax rate through the invoice service and turns it into a JSON number, a
 * null or an error.
 */
#include "commands/company/tax_jurisdiction_commands.h"

#include <cmath>

#include "app/command_table.h"
#include "db/database.h"
#include "services/sales/invoice_service.h"

namespace velquorn {

namespace tax_jurisdiction_commands {

Result<json> freight_tax_rate(db::Database& db, std::int64_t customer_id,
                              std::optional<std::int64_t> tax_rate_id) {
  auto rate = invoice_service::lookup_freight_tax_rate(db, customer_id, tax_rate_id);
  if (!rate) return fail(rate.error());
  // The lookup yields an optional inside a Result, so *rate is the optional and **rate the number.
  // NaN and infinity join the empty case because JSON has no form for them. A rate of 0.0 is
  // finite and is sent as 0.0, not as null.
  if (!*rate || !std::isfinite(**rate)) return json(nullptr);
  return json(**rate);
}

}  // namespace tax_jurisdiction_commands

void register_tax_jurisdiction_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::state;
  table.add("freight_tax_rate", CommandKind::Sync, &tax_jurisdiction_commands::freight_tax_rate,
            state<db::Database>("db"), arg<std::int64_t>("customerId"),
            arg<std::optional<std::int64_t>>("taxRateId"));
}

}  // namespace velquorn
