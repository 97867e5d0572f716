#pragma once
// The tax that sales documents collected, by jurisdiction and period: the invoice rows, the
// sales tax report (every active jurisdiction with its gross, taxable and exempt sales) and the
// figures of a new return. Tax amounts come from the `sales_tax_activity` view (invoices, cash
// sales, and customer credits counted negatively); gross sales from the documents themselves.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/sales_tax/sales_tax.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::sales_tax_report_service {

// The invoice rows dated from `start` to `end`, latest first, optionally of one jurisdiction.
Result<std::vector<models::SalesTaxCollected>> query_sales_tax_collected(
    db::Database& db, std::string_view start, std::string_view end,
    std::optional<std::int64_t> jurisdiction_id);

// Stores one invoice row (its id, time and names are not used) and answers the new id.
Result<std::int64_t> record_sales_tax_collected(db::Database& db,
                                                const models::SalesTaxCollected& row);

// Each posted sales document's net goes to its home jurisdiction (the jurisdiction of its own
// rate, else its customer's, else the default rate's), except the taxable amounts its tax rows
// give other jurisdictions, which go to those. One statement.
Result<models::GrossSalesByJurisdiction> gross_sales_by_jurisdiction(db::Database& db,
                                                                     std::string_view start,
                                                                     std::string_view end);

// One line per active jurisdiction and the totals; beside them the tax the period's documents
// posted to sales tax payable that no jurisdiction's rows hold (tax under rates with no
// jurisdiction), so that the lines and it together tie out to the account. A foreign-currency
// invoice counts at its exchange rate.
Result<models::SalesTaxReport> build_sales_tax_report(db::Database& db, std::string_view start,
                                                      std::string_view end);

// The unsaved figures of a return: tax collected and due alike, status draft.
Result<models::SalesTaxFiling> build_sales_tax_filing_report(db::Database& db,
                                                             std::int64_t jurisdiction_id,
                                                             std::string_view start,
                                                             std::string_view end);

}  // namespace velquorn::sales_tax_report_service
