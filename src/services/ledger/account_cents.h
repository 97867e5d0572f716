#pragma once
// Sums by account of the lines as they are read, for the balances the lines answer while the kept
// totals are being built (db/month_balances.h).
#include <functional>

#include "common/error.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::ledger_service {

// A visitor of rows (account, debit cents, credit cents; NULL for none) adding each to its
// account's sums in `out`: what SQLite's grouping by account gives, without the sort of every row
// read that its grouping makes (seconds over the lines of a large file).
std::function<Status(const db::Statement&)> add_account_cents(CentsByAccount& out);

}  // namespace velquorn::ledger_service
