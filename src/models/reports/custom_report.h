#pragma once
// The records of custom reports: a definition (its source, the fields shown or grouped, the
// totals, filters, sorts, date range and row limit), the result of running one, and a definition
// kept under a name. One reader serves the stored text and the page's object alike, so a
// definition that can be saved is read the same way when it runs.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "common/text_limits.h"
#include "models/record_fields.h"

namespace velquorn::models {

// How a field's values are typed, shown and compared. The numeric kinds (integer, number,
// currency) take their filter values as numbers; no catalogue field is an integer, counts are.
enum class FieldKind { text, integer, number, currency, date };
inline constexpr std::array<std::string_view, 5> kFieldKindWords{"text", "integer", "number",
                                                                 "currency", "date"};
VQ_ENUM(FieldKind, kFieldKindWords, FieldKind::text);

enum class FilterOp { eq, ne, gt, lt, gte, lte, contains, starts_with };
inline constexpr std::array<std::string_view, 8> kFilterOpWords{
    "eq", "ne", "gt", "lt", "gte", "lte", "contains", "starts_with"};
VQ_ENUM(FilterOp, kFilterOpWords, FilterOp::eq);

enum class AggregateFunc { sum, avg, min, max, count };
inline constexpr std::array<std::string_view, 5> kAggregateFuncWords{"sum", "avg", "min", "max",
                                                                     "count"};
VQ_ENUM(AggregateFunc, kAggregateFuncWords, AggregateFunc::sum);

enum class SortDir { asc, desc };
inline constexpr std::array<std::string_view, 2> kSortDirWords{"asc", "desc"};
VQ_ENUM(SortDir, kSortDirWords, SortDir::asc);

struct ReportFilter {
  std::string field;
  FilterOp op = FilterOp::eq;
  std::string value;
};
// A filter's value is matched as a list's search is, and refused past its length in the lists'
// own words when the report is read.
VQ_RECORD(ReportFilter, no_rows, VQ_REQ(field), VQ_REQ(op),
          VQ_REQ(value).at_most(text_limits::kBoundWhereRead));

struct ReportAggregate {
  std::string field;
  AggregateFunc func = AggregateFunc::sum;
};
VQ_RECORD(ReportAggregate, no_rows, VQ_REQ(field), VQ_REQ(func));

struct ReportSort {
  std::string column;
  SortDir dir = SortDir::asc;
};
VQ_RECORD(ReportSort, no_rows, VQ_REQ(column), VQ_REQ(dir));

// A list key that is absent is empty, but null is no list; dates and the limit take null for none.
struct ReportQuery {
  std::string data_source;
  std::vector<std::string> columns;
  std::vector<ReportFilter> filters;
  std::vector<std::string> group_by;
  std::vector<ReportAggregate> aggregates;
  std::vector<ReportSort> sorts;
  std::optional<Date> start_date;
  std::optional<Date> end_date;
  std::optional<std::int64_t> limit;  // the runner's to interpret: none, or clamped to 1..10000
};
VQ_RECORD(ReportQuery, no_rows,
          VQ_REQ(data_source), VQ_DEF(columns, empty), VQ_DEF(filters, empty),
          VQ_DEF(group_by, empty), VQ_DEF(aggregates, empty), VQ_DEF(sorts, empty),
          VQ_OPT(start_date), VQ_OPT(end_date), VQ_OPT(limit));

struct ReportColumn {
  std::string key;
  std::string label;
  FieldKind kind = FieldKind::text;
};
VQ_REPLY(ReportColumn, no_rows, VQ_OUT(key), VQ_OUT(label), VQ_OUT(kind));

struct ReportResult {
  std::vector<ReportColumn> columns;
  std::vector<std::vector<json>> rows;  // one value per column, by position
  std::uint64_t row_count = 0;
  bool truncated = false;  // more rows matched than the cap let through
};
VQ_REPLY(ReportResult, no_rows, VQ_OUT(columns), VQ_OUT(rows), VQ_OUT(row_count), VQ_OUT(truncated));

// A definition kept under a name; the dashboard shows the pinned ones.
struct SavedReport {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> description;
  std::string definition;  // the text as stored, never rewritten
  bool on_dashboard = false;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};
// A stored pin is anything but 0.
VQ_REPLY(SavedReport, table("saved_reports"),
         VQ_OUT(id), VQ_OUT(name), VQ_OUT(description), VQ_OUT(definition),
         VQ_OUT(on_dashboard).nonzero(), VQ_OUT(created_at), VQ_OUT(updated_at),
         skip_column("row_version"), skip_column("created_by"), skip_column("updated_by"));

// The catalogue as the page learns it: every source and field without a line of its SQL. A
// field's `lookup` names the list the page offers names from; a field without one has no key.
struct SchemaField {
  std::string key;
  std::string label;
  FieldKind kind = FieldKind::text;
  bool filterable = false;
  bool groupable = false;
  bool aggregatable = false;
  std::optional<std::string> lookup;
};
inline constexpr std::array<std::string_view, 2> kSchemaLookupWords{"customers", "vendors"};
VQ_REPLY(SchemaField, no_rows,
         VQ_OUT(key), VQ_OUT(label), VQ_OUT(kind), VQ_OUT(filterable), VQ_OUT(groupable),
         VQ_OUT(aggregatable), VQ_OUT(lookup).one_of(kSchemaLookupWords).left_out_when_none());

struct SchemaSource {
  std::string key;
  std::string label;
  std::string description;
  std::string date_field;
  std::vector<SchemaField> fields;
};
VQ_REPLY(SchemaSource, no_rows,
         VQ_OUT(key), VQ_OUT(label), VQ_OUT(description), VQ_OUT(date_field), VQ_OUT(fields));

}  // namespace velquorn::models
