#pragma once
// Sales tax returns: one row per return made to one jurisdiction for one period, moving from
// draft to filed to paid. The figures are stored as the user keeps them (the filing report
// computes them), once the dates are real dates and the figures bookable amounts;
// paying from a bank account posts Dr sales tax payable, Cr the bank, once.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/sales_tax/sales_tax.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::sales_tax_filing_service {

// NotFound "Sales tax filing {id} not found" for any failure, a missing row included.
Result<models::SalesTaxFiling> load_sales_tax_filing(db::Database& db, std::int64_t id);

// Latest period end first, then jurisdiction name.
Result<std::vector<models::SalesTaxFilingListRow>> query_sales_tax_filings(
    db::Database& db, const models::SalesTaxFilingFilter& filter);

// Stores the figures, status and notes; answers the new id. Refused, writing nothing: a period
// date that is not "YYYY-MM-DD" (dates::validate_date, "Period start" then "Period end"), then a
// figure that is no bookable amount ("Gross sales", "Taxable sales", "Exempt sales", "Tax
// collected", "Tax due", "Adjustments").
Result<std::int64_t> insert_sales_tax_filing(db::Database& db, const models::SalesTaxFiling& f);

// Rewrites the figures, status, stamps and notes; the payment columns stay. Validation "Filing
// ID required" without an id, then the insert's checks.
Status update_sales_tax_filing_row(db::Database& db, const models::SalesTaxFiling& f);

// Only a draft may go: Validation "Cannot delete a filed or paid tax filing" otherwise.
Status delete_draft_sales_tax_filing(db::Database& db, std::int64_t id);

// Status filed, stamped now (UTC), with the number given (none clears an earlier one). NotFound
// "Sales tax filing {id} not found" when no filing has the id.
Status file_sales_tax_filing(db::Database& db, std::int64_t id,
                             const std::optional<std::string>& confirmation_number);

// Records the payment of a filing, posting it when a bank account is given. The check that the
// filing has no payment yet runs inside the payment's transaction, so two payments of one
// filing never both post.
Status pay_sales_tax_filing(db::Database& db, std::int64_t id,
                            std::optional<std::int64_t> bank_account_id,
                            std::string_view payment_date, double amount);

// Pays a filing with the defaults the page may leave out: today's local date for a date that is
// absent or blank, the filing's tax due for an absent amount.
Status pay_sales_tax_filing_with_defaults(db::Database& db, std::int64_t id,
                                          std::optional<std::int64_t> bank_account_id,
                                          const std::optional<std::string>& payment_date,
                                          std::optional<double> amount);

// Active jurisdictions whose next return is due within `days_ahead` days of today's local date
// (overdue ones included), soonest first, with the tax of the month before each due date.
Result<std::vector<models::UpcomingSalesTaxFiling>> query_upcoming_sales_tax_filings(
    db::Database& db, std::int64_t days_ahead);

}  // namespace velquorn::sales_tax_filing_service
