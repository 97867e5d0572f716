#pragma once
// Financial reports. For now this module holds the fiscal-year start of a date and the revenue
// and expense balances of the current fiscal year that the chart of accounts shows.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/database.h"

namespace velquorn::report_service {

struct FiscalYearBalance {
  std::int64_t account_id = 0;
  double balance = 0;  // debit minus credit, to cents
};
struct FiscalYearBalances {
  std::string fiscal_year_start;  // YYYY-MM-01
  std::string as_of_date;
  std::vector<FiscalYearBalance> balances;
};
void to_json(json& j, const FiscalYearBalance& b);
void to_json(json& j, const FiscalYearBalances& b);

// The first day of the fiscal year holding the date, by the company's fiscal-year start month
// (1 when unset or unreadable, clamped to 1-12). Never fails.
std::string fiscal_year_start_date(db::Database& db, std::string_view as_of_date);

// Per revenue or expense account with lines dated from the fiscal-year start through the date,
// the sum of debits minus credits to cents. Only that period's lines are read.
Result<FiscalYearBalances> load_fiscal_year_balances(db::Database& db, std::string_view as_of_date);

}  // namespace velquorn::report_service
