#pragma once
// Statements in columns: the comparative balance sheet and profit and loss (columns of dates)
// and the profit and loss by location (a column per location).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct ComparativeColumn {
  std::string label;
  std::string start;
  std::string end;
};
VQ_REPLY(ComparativeColumn, no_rows, VQ_OUT(label), VQ_OUT(start), VQ_OUT(end));

struct ComparativeLine {
  std::string account_number;
  std::string account_name;
  std::vector<double> values;  // one per column
  double total = 0;
};
VQ_REPLY(ComparativeLine, no_rows,
         VQ_OUT(account_number), VQ_OUT(account_name), VQ_OUT(values), VQ_OUT(total));

struct ComparativeSection {
  std::string key;
  std::string title;
  std::vector<ComparativeLine> lines;
  std::vector<double> totals;  // one per column
};
VQ_REPLY(ComparativeSection, no_rows, VQ_OUT(key), VQ_OUT(title), VQ_OUT(lines), VQ_OUT(totals));

struct ComparativeReport {
  std::vector<ComparativeColumn> columns;
  std::vector<ComparativeSection> sections;
  std::map<std::string, std::vector<double>> subtotals;  // written in key order
  std::string basis;
  std::optional<std::int64_t> class_id;
};
VQ_REPLY(ComparativeReport, no_rows,
         VQ_OUT(columns), VQ_OUT(sections), VQ_OUT(subtotals), VQ_OUT(basis), VQ_OUT(class_id));

struct LocationColumn {
  std::optional<std::int64_t> location_id;  // none for the unassigned column
  std::string name;
};
// Read by position from a location's id and name.
VQ_REPLY(LocationColumn, by_position, VQ_OUT(location_id), VQ_OUT(name));

struct LocationReportRow {
  std::string account_number;
  std::string account_name;
  std::vector<double> amounts;  // one per column, to cents
  double total = 0;
};
VQ_REPLY(LocationReportRow, no_rows,
         VQ_OUT(account_number), VQ_OUT(account_name), VQ_OUT(amounts), VQ_OUT(total));

struct LocationProfitLossReport {
  Date start_date;
  Date end_date;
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
VQ_REPLY(LocationProfitLossReport, no_rows,
         VQ_OUT(start_date), VQ_OUT(end_date), VQ_OUT(columns), VQ_OUT(revenue), VQ_OUT(expenses),
         VQ_OUT(total_revenue), VQ_OUT(total_expenses), VQ_OUT(net_income),
         VQ_OUT(grand_total_revenue), VQ_OUT(grand_total_expenses), VQ_OUT(grand_net_income),
         VQ_OUT(basis), VQ_OUT(undated_settlement_count));

}  // namespace velquorn::models
