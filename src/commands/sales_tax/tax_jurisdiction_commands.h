#pragma once
// The sales-tax commands: jurisdictions and the rate at which a customer's freight is taxed, the
// tax collected and the sales tax report, and the returns (filings) with their payment.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "common/json.h"
#include "models/sales_tax/sales_tax.h"

namespace velquorn {

void register_tax_jurisdiction_commands(app::CommandTable& table);

namespace tax_jurisdiction_commands {

// The percentage at which freight is taxed for the customer and (optional) rate, the way an
// invoice's freight tax is figured, or null where freight is not taxed.
Result<json> freight_tax_rate(db::Database& db, std::int64_t customer_id,
                              std::optional<std::int64_t> tax_rate_id);

Result<std::vector<models::SalesTaxFilingListRow>> get_sales_tax_filings(
    db::Database& db, std::optional<models::SalesTaxFilingFilter> filter);
// The filings due within `days_ahead` days (30 when none is given).
Result<std::vector<models::UpcomingSalesTaxFiling>> get_upcoming_sales_tax_filings(
    db::Database& db, std::optional<std::int64_t> days_ahead);

}  // namespace tax_jurisdiction_commands
}  // namespace velquorn
