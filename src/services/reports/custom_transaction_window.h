#pragma once
// The custom transaction report as a screen shows it: one list of rows (each run of lines of one
// label under its heading when the report groups) cut into the stretch the screen draws. Marks
// along the report's lines are read once for each request and state of the books and kept; a
// stretch walks from the mark before it, so it reads its own lines (and, under a heading, the
// rest of a short run) rather than the whole report. Where the totals kept by day answer the
// request (the whole books or one source word, grouped by month or not), the marks, counts and
// sums come from the period's days and a mark stands at each day's first line, so that not even
// the first window reads every line of the period.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "models/reports/custom_transaction_window.h"
#include "models/reports/general_ledger.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::report_service {

using models::CustomTransactionWindow;
using models::CustomTransactionWindowRow;

inline constexpr std::int64_t kMostCustomTransactionRows = 1000;

// How many lines apart the marks a window walks from are kept. Tests lower it to reach many
// marks, each place a mark can stand in an entry and runs longer than a mark's stretch with a
// short report.
inline constexpr std::int64_t kCustomTransactionMarkEvery = 512;
void set_custom_transaction_marks_every(std::int64_t lines);
// Whether a report's outline (its count of rows, totals, runs and marks) may be read from the
// totals kept by day where they answer it; off, it is read from the lines. Tests compare the two.
void set_custom_transaction_outline_from_days(bool allowed);

// The stretch of the report's rows with the whole report's totals (a print or an export of the
// screen asks them a window at a time). Refuses a negative offset and a limit outside 1 to 1000.
Result<CustomTransactionWindow> custom_transaction_window(
    db::Database& db, std::string_view start, std::string_view end,
    std::optional<std::int64_t> account_id, const std::optional<std::string>& source_type,
    const std::optional<std::string>& group_by, const models::RowWindow& window);

}  // namespace velquorn::report_service
