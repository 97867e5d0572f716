#pragma once
// The profit and loss spread over the company's locations: a column per location with activity
// (by name, case ignored), then "No location" for amounts without one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/database.h"

namespace velquorn::location_report_service {

struct LocationColumn {
  std::optional<std::int64_t> location_id;  // none for the unassigned column
  std::string name;
};
struct LocationReportRow {
  std::string account_number;
  std::string account_name;
  std::vector<double> amounts;  // one per column, to cents
  double total = 0;
};
struct LocationProfitLossReport {
  std::string start_date;
  std::string end_date;
  std::vector<LocationColumn> columns;
  std::vector<LocationReportRow> revenue;
  std::vector<LocationReportRow> expenses;
  std::vector<double> total_revenue;
  std::vector<double> total_expenses;
  std::vector<double> net_income;
  double grand_total_revenue = 0;
  double grand_total_expenses = 0;
  double grand_net_income = 0;
  std::string basis = "accrual";
  std::uint64_t undated_settlement_count = 0;
};
void to_json(json& j, const LocationColumn& c);
void to_json(json& j, const LocationReportRow& r);
void to_json(json& j, const LocationProfitLossReport& r);

Result<LocationProfitLossReport> build_pl_by_location(db::Database& db, std::string_view start,
                                                      std::string_view end, bool cash);

}  // namespace velquorn::location_report_service
