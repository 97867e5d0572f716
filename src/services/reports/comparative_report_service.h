#pragma once
// Comparative statements: the balance sheet as of a date beside the same day in earlier years,
// and the profit and loss in columns of months, quarters, the prior year or the prior period.
// Both answer one record, ComparativeReport, with every figure rounded to cents.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/database.h"
#include "models/reports/comparative.h"

namespace velquorn::comparative_report_service {

using models::ComparativeColumn;
using models::ComparativeLine;
using models::ComparativeReport;
using models::ComparativeSection;

// The same month and day a year earlier; 28 February for a 29 February the earlier year lacks.
std::chrono::year_month_day same_day_prior_year(std::chrono::year_month_day d);

// The balance sheet as of the date and as of the same day 1 to 4 years earlier (years_back
// clamped to 1..4), newest first, on the cash basis when `basis` is exactly "cash".
Result<ComparativeReport> build_comparative_balance_sheet(db::Database& db, std::string_view as_of_date,
                                                          std::int64_t years_back, std::string_view basis);

// The profit and loss in columns: mode "months", "quarters" (counted from the start's month, at
// most 60 columns), "prior_year", "prior_period", or any other text for one column. A class
// filter works on the accrual basis only.
Result<ComparativeReport> build_comparative_pl(db::Database& db, std::string_view start_date,
                                               std::string_view end_date, std::string_view mode,
                                               std::string_view basis, std::optional<std::int64_t> class_id);

}  // namespace velquorn::comparative_report_service
