#pragma once
// A custom report's definition (models/reports/custom_report.h) read from its stored text, and the
// check made whenever one is stored.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/reports/custom_report.h"

namespace velquorn::report_definition {

using models::AggregateFunc;
using models::FilterOp;
using models::ReportAggregate;
using models::ReportFilter;
using models::ReportQuery;
using models::ReportSort;
using models::SortDir;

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

}  // namespace velquorn::report_definition
