#pragma once
// The build of the kept totals in steps beside the company's use (db/month_balances.h), on a
// connection and a thread of its own: what the opening and the check of the totals ask of it.
#include <cstdint>
#include <memory>
#include <optional>

#include "common/error.h"

namespace velquorn::db {

class Connection;
class Database;
class MonthTotalsBuild;

namespace kept {

// Whether a build of this process marked with `token` is running: its mark in the file is not a
// build left unfinished.
bool is_live(std::int64_t token);

// From how many lines the totals are built in steps rather than at once.
std::int64_t build_in_steps_from();

// A token no other build of any program is likely to have used.
std::int64_t new_build_token();

// The tables by account (perf_account_days, perf_account_months) and the accounts' running
// balances made from the lines as the caller's transaction sees them, the tables being empty (a
// row already there fails the write): one read of the entries' dates and one of the lines, added
// up by account and day here.
Status add_account_totals(Connection& conn);

// Starts the build marked in the file by `token` (the totals emptied, in a commit of the
// company's connection, which the caller holds) on a connection of its own to the file, and waits
// until its read of the file has begun. With `check`, the totals were not emptied but marked, the
// count of writes leaving that many uncovered: the build checks their stamps against the lines
// first and makes them again only where they differ. None where no second connection can be
// opened or the read could not begin: the caller makes the totals whole itself.
std::unique_ptr<MonthTotalsBuild> start_build(Database& db, std::int64_t token,
                                              std::optional<std::int64_t> check = std::nullopt);

}  // namespace kept
}  // namespace velquorn::db
