#pragma once
// A custom report's statement, made from a definition before anything is run: the output
// columns, the SELECT text and the values bound to it. The text holds only catalogue fragments,
// fixed keywords, the aliases c0, c1, … and the builder's own column positions; every value the
// user gave, and the row cap, is a bound parameter.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "common/error.h"
#include "services/reports/report_catalogue.h"
#include "services/reports/report_definition.h"

namespace velquorn::report_statement {

// The most rows a run answers without a limit, and the most any limit allows.
inline constexpr std::int64_t kDefaultRowCap = 1000;
inline constexpr std::int64_t kMostRows = 10000;

struct OutputColumn {
  std::string key;
  std::string label;
  std::string expression;
  report_catalogue::FieldKind kind = report_catalogue::FieldKind::text;
};

using Parameter = std::variant<std::string, double, std::int64_t>;

// One read of kept totals: its rows give the keys, the line count and each sum's cents.
struct TotalsPart {
  std::string sql;
  std::vector<Parameter> parameters;
};

struct ReportStatement {
  std::vector<OutputColumn> columns;
  std::string sql;
  std::vector<Parameter> parameters;  // for ?1, ?2, … in order, the row cap last
  std::int64_t row_cap = kDefaultRowCap;  // the statement asks for one row more
  bool over_totals = false;  // read from the totals kept by posting, not from every row
  // Reads totals over every date that the file keeps apart: the caller asks whether they are
  // whole (db::party_totals_ready) and, when not, plans again without them.
  bool over_totals_kept_apart = false;
  // Reads of kept totals the runner sums by their first `summed_keys` columns itself (a sort of
  // every row read costs SQLite more than the adding) and hands to `sql` as its first parameter:
  // a JSON array of one array per key, the keys, the line count and the sums in the reads' order.
  // Empty: `sql` reads everything itself.
  std::vector<TotalsPart> summed_parts;
  std::size_t summed_keys = 0;
  // When not empty, a statement listing the values a read's first column must hold (one a row):
  // the runner leaves out the other rows, and the keys follow that column.
  std::string summed_known;
  // When not empty, `summed_parts` give the sums alone (their line counts are 0), and these reads,
  // the same span with its line counts, tell whether a key whose sums all come to nothing has any
  // line: a key is shown while its sums are not all nothing or it has one.
  std::vector<TotalsPart> counted_parts;
};

// Whether a summary may be read from its source's totals (when its fields, sums and dates allow)
// or only from the source's rows; or from the totals but, over every date, from their months where
// the totals over every date are kept apart. The caller knows whether the totals stand for the
// rows.
enum class Plan { rows, totals_where_possible, totals_by_months };

// None gives 1000; anything else is held to 1 through 10000.
std::int64_t row_cap(const std::optional<std::int64_t>& limit);

// Checks the definition against the catalogue and builds its statement; the first bad entry
// ends it with the runner's message, in the order the definition is checked.
// A summary of a source with totals (db's totals by month, class and location, by the entry's
// source, customer and vendor, and by day for "transactions") that groups, filters and sums only
// what one set of them holds, between any dates, is read from them: whole months from the totals
// by month, the days of a part month from the totals by day (added, or taken from the whole month
// when that reads fewer), summed in whole cents; a summary by date from the totals by day alone.
Result<ReportStatement> build_report_statement(const report_definition::ReportQuery& query,
                                               Plan plan = Plan::rows);

}  // namespace velquorn::report_statement
