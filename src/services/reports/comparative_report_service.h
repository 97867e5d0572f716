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

namespace velquorn::comparative_report_service {

struct ComparativeColumn {
  std::string label;
  std::string start;
  std::string end;
};
struct ComparativeLine {
  std::string account_number;
  std::string account_name;
  std::vector<double> values;  // one per column
  double total = 0;
};
struct ComparativeSection {
  std::string key;
  std::string title;
  std::vector<ComparativeLine> lines;
  std::vector<double> totals;  // one per column
};
struct ComparativeReport {
  std::vector<ComparativeColumn> columns;
  std::vector<ComparativeSection> sections;
  std::map<std::string, std::vector<double>> subtotals;  // written in key order
  std::string basis;
  std::optional<std::int64_t> class_id;
};
void to_json(json& j, const ComparativeColumn& c);
void to_json(json& j, const ComparativeLine& l);
void to_json(json& j, const ComparativeSection& s);
void to_json(json& j, const ComparativeReport& r);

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
