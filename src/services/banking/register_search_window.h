#pragma once
// A searched register window, in date or payee order, either way, over every line or under a
// filter or between two dates: read from the kept payee rows, which hold what a search reads of
// each line (db/register_payees.h), so no register is kept and no line is shaped to be searched.
//
// A search few lines match is one walk of the account's rows, each tested in SQL, the matches
// counted and summed and the window's lines kept as they go by. Past a few matches that walk
// stops: the rest are counted and summed in SQL without a row coming out, and the window is read
// by a walk of the index in its own order, from the first match on, which stops once it holds
// the window (a search most lines match meets about the window's own rows). Where that walk would
// meet too many rows to find the window (matches thinly spread, a window far down), every match
// is met once more instead. After another connection's commit that the file's triggers noted, the
// noted lines are left out of the kept rows and their rows made afresh are read beside them.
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

// What stands beside the kept rows a search reads: another connection's commit that the file's
// triggers noted (`noted`), and while the rows are built in steps the first line they are not all
// made for (db::register_payees_being_built).
struct KeptBeside {
  bool noted = false;
  std::optional<std::int64_t> built_below;
};

// The window's line ids in its order, with the count and the totals (voided entries left out, in
// cents) of every line the search, the filter and the dates keep. `lines` is how many lines the
// account has, which weighs the walk in the window's order against meeting every match. The
// caller holds the lock and found the rows readable (db::register_payee_rows, or
// db::register_payees_being_built). None when the noted lines, or the account's lines the build
// has still to make, are too many to be made afresh for a window: the kept register answers then.
Result<std::optional<ShownLines>> searched_lines(db::Connection& c, std::int64_t ledger,
                                                 const models::RegisterWindowRequest& r, std::int64_t lines,
                                                 const KeptBeside& beside);

// Which way a search goes, for tests that take every way on a short register: up to how many
// matches the first walk keeps before it leaves the rest to be counted in SQL, and how many rows
// the walk in the window's order may meet before every match is met instead (none: as the
// account's size and the matches' count weigh it; set, the walk is always tried). And, while the
// rows are built in steps, up to how many of the account's lines still to be made are made afresh
// for a window: each costs about what a line of the build does, so past it the kept register
// answers (below 0: it always does).
struct SearchWays {
  std::int64_t few_matches = 1024;
  std::optional<std::int64_t> walk_rows;
  std::int64_t most_unbuilt_lines = 4096;
};
void set_search_ways(const SearchWays& ways);

}  // namespace velquorn::bank_register_service
