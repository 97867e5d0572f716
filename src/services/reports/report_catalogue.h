#pragma once
// The fixed vocabulary of custom reports: six sources, each a ready-made FROM clause over the
// company's tables with its fields. A custom report's statement is assembled only from these
// texts and a few keywords, so what a user picks can select an entry but never become SQL.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/area.h"
#include "common/error.h"
#include "common/json.h"
#include "models/reports/custom_report.h"

namespace velquorn::report_catalogue {

using models::FieldKind;
std::string_view kind_word(FieldKind kind);
bool is_numeric(FieldKind kind);

struct ReportField {
  std::string_view key;
  std::string_view label;
  std::string_view expression;  // SQL over the aliases of its source's FROM clause
  FieldKind kind;
  bool filterable;
  bool groupable;
  bool aggregatable;
};

struct ReportSource {
  std::string_view key;
  std::string_view label;
  std::string_view description;
  std::string_view from_clause;     // SQL: what follows FROM
  std::string_view date_field;      // the key of one of its own fields
  std::string_view base_condition;  // SQL every query of the source carries; empty for none
  std::span<const ReportField> fields;
};

// What the totals kept by posting hold for a source whose summaries they can answer instead of
// its rows: a table by month, one by day and one over every date under the same keys, each with
// its line count and, for each field a summary may sum, the column of its whole cents; the fields
// a summary may group and filter by, each with the key it is a function of and the join that
// names it (the keys summed read as `t`, the join under the aliases the fields' expressions use).
// A source may have several such sets, each keyed by other fields; a summary is read from the
// first that holds every field it asks for.
struct TotalsSum {
  std::string_view field;
  std::string_view cents;
};
struct TotalsField {
  std::string_view field;
  std::string_view key;
  std::string_view join;  // empty: named by the join every summary makes
  std::string_view expression = {};  // over `t` and the joins; empty: the field's own
};
struct SourceTotals {
  // Keyed by "month", "YYYY-MM". Empty: the set has no months, and every date is read by day.
  std::string_view months_table;
  // Keyed by "month" too, the sums under the first key alone, without the line counts, in fewer
  // rows: where not empty, the sums of whole months are read from it, and the months table is
  // read only for the line counts of keys whose sums come to nothing.
  std::string_view months_sums_table;
  // Keyed by "day", the whole date: a table, or a subquery of the lines under the same columns.
  std::string_view days_table;
  // The same keys over every date. Empty: the months table, all of it.
  std::string_view every_date_table;
  std::string_view lines_column;
  std::string_view first_key;   // every summary keeps it, and joins it:
  std::string_view first_join;  // rows whose key names nothing are left out, as the rows' join does
  // The values of the first key that name something, one a row: a summary that asks for no field
  // of the first key leaves out the rows of the others while it sums, and joins nothing. Empty:
  // the first key is always kept.
  std::string_view first_known;
  std::span<const TotalsField> fields;
  std::span<const TotalsSum> sums;
  // One row, 1 when the totals cannot stand for the source's rows (they hold rows its base
  // condition leaves out), else 0.
  std::string_view unusable_when;
  // The totals over every date are kept by the file's own triggers rather than with the rest
  // (db/party_totals.h), and stand for the rows only once made whole.
  bool every_date_kept_apart = false;
};
// Empty for a source without totals; the sets in the order a summary tries them. All share the
// first's `unusable_when`.
std::span<const SourceTotals> source_totals(std::string_view key);

// The six sources in catalogue order.
std::span<const ReportSource> sources();

// Byte-for-byte look-ups: "Unknown data source '{}'" and "Unknown field '{}'" with the key as
// received.
Result<const ReportSource*> find_report_source(std::string_view key);
Result<const ReportField*> find_report_field(const ReportSource& source, std::string_view key);

// The catalogue as the page learns it: every source and field without a line of its SQL.
using models::SchemaField;
using models::SchemaSource;
std::vector<SchemaSource> build_report_builder_schema();

// The area whose figures a source shows: a user who may not read that area may not run a report
// on it either, whatever grant the report builder itself asks. None for a key of no source.
std::optional<Area> source_area(std::string_view key);

}  // namespace velquorn::report_catalogue
