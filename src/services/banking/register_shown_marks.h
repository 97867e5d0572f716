#pragma once
// The months whose filtered register figures this connection's writes may have changed, noted by
// the writes themselves: TEMP triggers on every table a filter reads (lines, entries, register
// details, reconciliations and their items, the payment documents whose numbers make a check)
// put the month of each entry touched into `temp.register_marks`, in the same statement as the
// change, so a write rolled back takes its marks back with it. Each month is marked once, under
// the newest number, so the table holds at most one row per month of the books and needs no
// clearing. Nothing goes into the company file; another connection's commit is seen by the
// books' stamp instead, and a reader then starts afresh.
#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"

namespace velquorn::db {
class Connection;
}

namespace velquorn::bank_register_service {

// Whether every trigger stands on this connection, making those missing (the first time, or
// after a step that rebuilt a table and so dropped its triggers). False when any was missing:
// writes may have gone unmarked meanwhile, so no figure kept from before may be brought up to
// date by the marks. A connection on which they cannot be made answers false every time.
Result<bool> register_marks_standing(db::Connection& c);

// The newest mark's number (0 when none was made).
Result<std::int64_t> last_register_mark(db::Connection& c);

// The months ("YYYY-MM", as `substr(entry_date, 1, 7)` gives them) marked after mark `after`.
Result<std::vector<std::string>> months_marked_after(db::Connection& c, std::int64_t after);

}  // namespace velquorn::bank_register_service
