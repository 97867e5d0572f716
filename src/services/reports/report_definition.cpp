#include "services/reports/report_definition.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "models/json_io.h"
#include "services/reports/report_catalogue.h"

namespace velquorn::report_definition {

namespace {

constexpr std::array<std::string_view, 8> kOpWords = {"eq",  "ne",  "gt",       "lt",
                                                      "gte", "lte", "contains", "starts_with"};
constexpr std::array<std::string_view, 5> kFuncWords = {"sum", "avg", "min", "max", "count"};
constexpr std::array<std::string_view, 2> kDirWords = {"asc", "desc"};

}  // namespace

// The words and records of a definition, read by the reader every page record uses: a list key
// that is absent is empty, but null is no list; dates and the limit take null for none.
Status read_input(const json& v, FilterOp& out) { return models::read_word_strict(v, kOpWords, out); }
Status read_input(const json& v, AggregateFunc& out) {
  return models::read_word_strict(v, kFuncWords, out);
}
Status read_input(const json& v, SortDir& out) { return models::read_word_strict(v, kDirWords, out); }

Status read_input(const json& v, ReportFilter& out) {
  return models::FieldReader(v)
      .required("field", out.field)
      .required("op", out.op)
      .required("value", out.value)
      .status();
}

Status read_input(const json& v, ReportAggregate& out) {
  return models::FieldReader(v).required("field", out.field).required("func", out.func).status();
}

Status read_input(const json& v, ReportSort& out) {
  return models::FieldReader(v).required("column", out.column).required("dir", out.dir).status();
}

std::string_view op_word(FilterOp op) { return models::word_of(op, kOpWords); }
std::string_view func_word(AggregateFunc func) { return models::word_of(func, kFuncWords); }
std::string_view dir_word(SortDir dir) { return models::word_of(dir, kDirWords); }

Result<ReportQuery> read_report_query(const json& j) {
  ReportQuery q;
  auto read = models::FieldReader(j)
                  .required("data_source", q.data_source)
                  .defaulted("columns", q.columns, std::vector<std::string>{})
                  .defaulted("filters", q.filters, std::vector<ReportFilter>{})
                  .defaulted("group_by", q.group_by, std::vector<std::string>{})
                  .defaulted("aggregates", q.aggregates, std::vector<ReportAggregate>{})
                  .defaulted("sorts", q.sorts, std::vector<ReportSort>{})
                  .optional("start_date", q.start_date)
                  .optional("end_date", q.end_date)
                  .optional("limit", q.limit)
                  .status();
  if (!read) return fail(std::move(read.error()));
  return q;
}

Result<ReportQuery> read_report_text(std::string_view text) {
  auto parsed = parse_json_without_repeated_keys(text);
  if (!parsed.value)
    return fail(AppError::validation(fmt::format("Invalid report definition: {}", parsed.problem)));
  auto q = read_report_query(*parsed.value);
  if (!q)
    return fail(AppError::validation(
        fmt::format("Invalid report definition: {}", q.error().message)));
  return q;
}

Status parse_report_definition(std::string_view text) {
  auto q = read_report_text(text);
  if (!q) return fail(std::move(q.error()));
  if (auto source = report_catalogue::find_report_source(q->data_source); !source)
    return fail(std::move(source.error()));
  return {};
}

Status read_input(const json& j, ReportQuery& out) {
  auto q = read_report_query(j);
  if (!q) return fail(std::move(q.error()));
  out = std::move(*q);
  return {};
}

VQ_JSON_FROM_INPUT(ReportQuery)

void to_json(json& j, const ReportQuery& q) {
  j = json::object();
  j["data_source"] = q.data_source;
  j["columns"] = q.columns;
  j["filters"] = json::array();
  for (const auto& f : q.filters)
    j["filters"].push_back({{"field", f.field}, {"op", op_word(f.op)}, {"value", f.value}});
  j["group_by"] = q.group_by;
  j["aggregates"] = json::array();
  for (const auto& a : q.aggregates)
    j["aggregates"].push_back({{"field", a.field}, {"func", func_word(a.func)}});
  j["sorts"] = json::array();
  for (const auto& s : q.sorts)
    j["sorts"].push_back({{"column", s.column}, {"dir", dir_word(s.dir)}});
  j["start_date"] = q.start_date;
  j["end_date"] = q.end_date;
  j["limit"] = q.limit;
}

}  // namespace velquorn::report_definition
