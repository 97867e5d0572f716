#pragma once
// A register window in payee order, unsearched, over every line or under a filter or between two
// dates, read from the kept payees (db/register_payees.h) by a walk of their index with the
// filter and dates applied to each row it meets: no register kept, no sort of every line. After
// another connection's commit the walk leaves out the noted lines and the few rows made afresh
// for them are merged in.
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/banking/bank_register.h"

namespace velquorn::db {
class Connection;
}

namespace velquorn::bank_register_service {

// A window in payee order over every line of the register, unsearched: one the kept payees
// answer when the connection keeps them.
bool payee_window(const models::RegisterWindowRequest& r);

// A window in payee order under a filter or between two dates (either open; whole days, as the
// date windows read them), or both, unsearched: its lines from the kept payees, its count and
// totals as the same window in date order finds them.
bool shown_payee_window(const models::RegisterWindowRequest& r);

// The line ids of the request's window (either kind above) in its order: by payee (lower-cased)
// either way, lines of one payee in the register's own order (newest first) whichever the
// direction. `rows` is where the rows are read from (db::register_payee_rows); `matched` is how
// many lines the filter and dates keep, so that a window past them reads nothing.
Result<std::vector<std::int64_t>> payee_window_ids(db::Connection& c, std::int64_t ledger,
                                                   const models::RegisterWindowRequest& r, std::string_view rows,
                                                   std::int64_t matched);

}  // namespace velquorn::bank_register_service
