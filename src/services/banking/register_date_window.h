#pragma once
// A register window in date order over every line, unsearched: read straight from the books by
// an index range, with no register kept (see register_window.h).
#include <cstdint>
#include <optional>

#include "common/error.h"
#include "models/banking/bank_register.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::bank_register_service {

// A window read straight from the books: every line in date order, either way, at any offset.
// Such a window reads its own lines and no others, so it needs no register kept. A window in date
// order under a filter or between dates is read straight from the books too (see
// register_shown_window.h).
bool date_window(const models::RegisterWindowRequest& r);

// A window of the register in date order read without the rest of its lines (a long register's
// rows would otherwise wait for every line to be derived): its lines by an index range, their
// running balances from the kept balances before their days and their days' own lines, the
// count and totals of all of them from the month balances less the lines of voided entries, and
// the checks waiting to print. Under a filter or between dates, the count and totals come from
// the filter's month figures instead; for a search, from the kept payee rows' words
// (register_search_window.h).
// None when the register kept must answer instead (see shown_lines).
Result<std::optional<models::RegisterWindow>> window_by_date(db::Database& db, std::int64_t bank_account_id,
                                                             const models::RegisterWindowRequest& r);

}  // namespace velquorn::bank_register_service
