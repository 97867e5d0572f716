#pragma once
// The tax summary: a period's revenue and expense activity, on either basis, filed under the
// lines of one return by the accounts' stored lines; a worksheet for the return's preparer.
// It only reads.
#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/reports/tax_reports.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::tax_summary_service {

using models::TaxLineAccount;
using models::TaxSummary;
using models::TaxSummaryLine;
using models::UnmappedAccount;

// The basis is cash only for the exact text "cash"; the reply carries the text as given.
Result<TaxSummary> compute_tax_summary(db::Database& db, const std::string& form,
                                       const std::string& start_date, const std::string& end_date,
                                       const std::string& basis);

}  // namespace velquorn::tax_summary_service
