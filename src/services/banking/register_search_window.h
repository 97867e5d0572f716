#pragma once
// A searched register window, in date or payee order, either way, over every line or under a
// filter or between two dates: read from the kept payee rows, which hold what a search reads of
// each line (db/register_payees.h), so no register is kept and no line is shaped to be searched:
// one walk of the account's rows tests each row, counts and sums what it matches, and keeps the
// window's lines as they go by.
#include <cstdint>
#include <optional>

#include "common/error.h"
#include "models/banking/bank_register.h"
#include "services/banking/register_shown_window.h"

namespace velquorn::db {
class Connection;
}

namespace velquorn::bank_register_service {

// A searched window in date or payee order, its dates (if any) whole days.
bool searched_window(const models::RegisterWindowRequest& r);

// The window's line ids in its order, with the count and the totals (voided entries left out, in
// cents) of every line the search, the filter and the dates keep. The caller holds the lock and
// found the rows kept (db::register_payees_kept).
Result<ShownLines> searched_lines(db::Connection& c, std::int64_t ledger, const models::RegisterWindowRequest& r);

}  // namespace velquorn::bank_register_service
