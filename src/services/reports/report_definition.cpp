/*
 * Reads a custom report's definition in layers, JSON text to record to a check of its source
 * against the catalogue, each layer stopping at the first failure and passing it up.
 */
#include "services/reports/report_definition.h"

#include <utility>

#include <fmt/format.h>

#include "models/record_fields.h"
#include "services/reports/report_catalogue.h"

namespace velquorn::report_definition {

std::string_view op_word(FilterOp op) { return models::record::word(op); }
std::string_view func_word(AggregateFunc func) { return models::record::word(func); }
std::string_view dir_word(SortDir dir) { return models::record::word(dir); }

Result<ReportQuery> read_report_query(const json& j) {
  ReportQuery q;
  if (auto read = models::read_input(j, q); !read) return fail(std::move(read.error()));
  return q;
}

Result<ReportQuery> read_report_text(std::string_view text) {
  auto parsed = parse_json_without_repeated_keys(text);
  if (!parsed.value)
    return fail(AppError::validation(fmt::format("Invalid report definition: {}", parsed.problem)));
  auto q = read_report_query(*parsed.value);
  // The record reader's message comes bare, so the prefix is added here: "missing field
  // `data_source`" becomes "Invalid report definition: missing field `data_source`".
  if (!q)
    return fail(AppError::validation(
        fmt::format("Invalid report definition: {}", q.error().message)));
  return q;
}

Status parse_report_definition(std::string_view text) {
  auto q = read_report_text(text);
  if (!q) return fail(std::move(q.error()));
  // An unknown source keeps the catalogue's own wording, without the prefix that reading faults
  // carry.
  if (auto source = report_catalogue::find_report_source(q->data_source); !source)
    return fail(std::move(source.error()));
  return {};
}

}  // namespace velquorn::report_definition
