#pragma once
// The sales-tax commands: jurisdictions and the rate at which a customer's freight is taxed, the
// tax collected and the sales tax report, and the returns (filings) with their payment.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/sales_tax/sales_tax.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_tax_jurisdiction_commands(app::CommandTable& table);

namespace tax_jurisdiction_commands {

// The percentage at which freight is taxed for the customer and (optional) rate, the way an
// invoice's freight tax is figured, or null where freight is not taxed.
Result<json> freight_tax_rate(db::Database& db, std::int64_t customer_id,
                              std::optional<std::int64_t> tax_rate_id);

Result<std::vector<models::TaxJurisdictionListRow>> get_tax_jurisdictions(
    db::Database& db, models::TaxJurisdictionFilter filter);
Result<models::TaxJurisdiction> get_tax_jurisdiction(db::Database& db, std::int64_t id);
Result<std::int64_t> create_tax_jurisdiction(db::Database& db, models::TaxJurisdiction j);
Status update_tax_jurisdiction(db::Database& db, models::TaxJurisdiction j);
Status delete_tax_jurisdiction(db::Database& db, std::int64_t id);

Result<std::int64_t> record_sales_tax_collected(db::Database& db, models::SalesTaxCollected row);
Result<std::vector<models::SalesTaxCollected>> get_sales_tax_collected_by_period(
    db::Database& db, std::string period_start, std::string period_end,
    std::optional<std::int64_t> jurisdiction_id);
Result<models::SalesTaxReport> get_sales_tax_report(db::Database& db, std::string period_start,
                                                    std::string period_end);
Result<models::SalesTaxFiling> generate_sales_tax_filing_report(db::Database& db,
                                                                std::int64_t jurisdiction_id,
                                                                std::string period_start,
                                                                std::string period_end);

Result<std::vector<models::SalesTaxFilingListRow>> get_sales_tax_filings(
    db::Database& db, std::optional<models::SalesTaxFilingFilter> filter);
Result<models::SalesTaxFiling> get_sales_tax_filing(db::Database& db, std::int64_t id);
Result<std::int64_t> create_sales_tax_filing(db::Database& db, models::SalesTaxFiling filing);
Status update_sales_tax_filing(db::Database& db, models::SalesTaxFiling filing);
Status delete_sales_tax_filing(db::Database& db, std::int64_t id);
Status mark_sales_tax_filing_filed(db::Database& db, std::int64_t id,
                                   std::optional<std::string> confirmation_number);
Status mark_sales_tax_filing_paid(db::Database& db, std::int64_t id,
                                  std::optional<std::int64_t> bank_account_id,
                                  std::optional<std::string> payment_date,
                                  std::optional<double> amount);
Result<std::vector<models::UpcomingSalesTaxFiling>> get_upcoming_sales_tax_filings(
    db::Database& db, std::optional<std::int64_t> days_ahead);

}  // namespace tax_jurisdiction_commands
}  // namespace velquorn
