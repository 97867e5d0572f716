#pragma once
// A register window in payee order over every line, unsearched, read from the kept payees
// (db/register_payees.h) by an index range: no register kept, no sort of its lines.
#include <cstdint>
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

// The line ids of the request's window in its order: by payee (lower-cased) either way, lines of
// one payee in the register's own order (newest first) whichever the direction.
Result<std::vector<std::int64_t>> payee_window_ids(db::Connection& c, std::int64_t ledger,
                                                   const models::RegisterWindowRequest& r);

}  // namespace velquorn::bank_register_service
