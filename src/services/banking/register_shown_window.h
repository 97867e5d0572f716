#pragma once
// A register window in date order under a filter or between two dates, unsearched: its lines read
// by a range of the books' date index from the month its first line is in, found from the
// filter's line counts by month, so a window of checks or of payments deep in a long register
// costs about its own months, not a whole-register build. The counts are kept, and follow the
// writes month by month by the marks every writer leaves in the file (db/register_marks.h):
// the first window after a write costs the months it touched, not every line again, whichever
// connection or program made it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/banking/bank_register.h"

namespace velquorn::db {
class Connection;
}

namespace velquorn::bank_register_service {

// Whether the request's filter and dates can be read straight from the books (dates that are not
// whole days are read from the register kept).
bool shown_window(const models::RegisterWindowRequest& r);

// What keeps a line under the filter `show`, as SQL conditions (each begun with AND) over the
// line `jel` and its entry `je`: the test the register kept makes of the shaped line. Empty for
// every line.
std::string shown_filter(std::string_view show);

// The window's line ids in its order, with the count and the totals (voided entries left out, in
// cents) of every line the filter and dates keep.
struct ShownLines {
  std::vector<std::int64_t> ids;
  std::int64_t matched = 0;
  std::int64_t deposits = 0;
  std::int64_t payments = 0;
};
Result<ShownLines> shown_lines(db::Connection& c, std::int64_t ledger, const models::RegisterWindowRequest& r);

}  // namespace velquorn::bank_register_service
