#pragma once
// A custom report's definition: the source, the fields shown or grouped, the totals, filters,
// sorts, date range and row limit. One reader serves the stored text and the page's object alike,
// so a definition that can be saved is read the same way when it runs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"

namespace velquorn::report_definition {

enum class FilterOp { eq, ne, gt, lt, gte, lte, contains, starts_with };
enum class AggregateFunc { sum, avg, min, max, count };
enum class SortDir { asc, desc };

struct ReportFilter {
  std::string field;
  FilterOp op = FilterOp::eq;
  std::string value;
};
struct ReportAggregate {
  std::string field;
  AggregateFunc func = AggregateFunc::sum;
};
struct ReportSort {
  std::string column;
  SortDir dir = SortDir::asc;
};

struct ReportQuery {
  std::string data_source;
  std::vector<std::string> columns;
  std::vector<ReportFilter> filters;
  std::vector<std::string> group_by;
  std::vector<ReportAggregate> aggregates;
  std::vector<ReportSort> sorts;
  std::optional<std::string> start_date;
  std::optional<std::string> end_date;
  std::optional<std::int64_t> limit;  // the runner's to interpret: none, or clamped to 1..10000
};

std::string_view op_word(FilterOp op);
std::string_view func_word(AggregateFunc func);
std::string_view dir_word(SortDir dir);

// Reads a definition already parsed as JSON. A fault is described in the words of the page's
// record readers ("missing field `data_source`", "invalid value for field `limit`: expected a
// whole number, found the number 12.5"), without a prefix.
Result<ReportQuery> read_report_query(const json& j);

// Reads the stored text (one JSON value, no repeated key) into a definition; a fault is
// "Invalid report definition: {e}".
Result<ReportQuery> read_report_text(std::string_view text);

// The check made whenever a definition is stored: it reads, and its source is in the catalogue.
// Fields, filter values and dates are checked only when the report runs.
Status parse_report_definition(std::string_view text);

// The command table's way in: `query` arrives as an object and is read by the same rules.
Status read_input(const json& v, FilterOp& out);
Status read_input(const json& v, AggregateFunc& out);
Status read_input(const json& v, SortDir& out);
Status read_input(const json& v, ReportFilter& out);
Status read_input(const json& v, ReportAggregate& out);
Status read_input(const json& v, ReportSort& out);
Status read_input(const json& j, ReportQuery& out);
void from_json(const json& j, ReportQuery& out);
void to_json(json& j, const ReportQuery& q);

}  // namespace velquorn::report_definition
