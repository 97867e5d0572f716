#pragma once
// Balances by month: per account and calendar month, the debit and credit cents of the lines
// posted in it, so that a balance on any date is the months before it plus the lines of its own
// month. Derived data, like the perf_ indexes: not a schema step (the schema version stays where
// it is), created when a company is opened and filled from the lines when it is missing (a file
// from before it, or an older file a restore brought back). The posting core keeps it in the
// same transaction as every line it writes, moves or removes. Beside it, perf_dimension_months
// splits each month further by the lines' class and location (0 for none), with the number of
// lines behind each row; perf_account_day_lines and perf_dimension_days hold the same two by day
// (the entry's whole date, the first with the number of lines behind each account's day), so that
// the days of a part month cost the days read and not their lines, and perf_dimension_totals the
// split by class and location over every date; perf_party_days and
// perf_party_months the lines by day and month under what their entry names (its source,
// customer and vendor), for summaries by date and by name. All are kept, checked and made again
// together.
//
// A line's month is the first seven characters of its entry's date ("YYYY-MM"). Comparing that
// prefix first and the whole date only within one prefix orders dates exactly as comparing the
// whole texts does, so the split answers the same as a plain sum of lines whatever the dates.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "common/error.h"
#include "db/books_functions.h"

struct sqlite3;

namespace velquorn::db {

class Connection;
class Database;

// The month of a date as kept in the table.
inline std::string_view month_of(std::string_view date) { return date.substr(0, 7); }

// The totals are only as good as the lines they were kept with. A program that writes lines
// without keeping them (an older version, another tool, a hand edit) must not leave them read
// stale, so beside them a stamp of the lines they cover is kept in the same transaction as every
// line written, by triggers of the company's own connection that are never stored in the file.
// A stamp that no longer matches the lines means someone else wrote them: the totals are made
// again.
//
// Made again on a large file, they are built beside the company's use rather than before it
// opens: the tables are emptied and marked as being built in one commit, the lines of that
// moment are summed in steps on a connection of the build's own (a read of one state of the file,
// which holds no lock from anyone), and short writes add those sums to what the program's own
// writes have kept since: first the tables by account, which the first screens read, then the
// rest, clearing the mark (db/totals_build_steps.h). Until then every reader of the totals asks
// `month_totals_ready` (or `account_totals_ready`) and sums lines instead: slower, never wrong.
//
// One kept table of the engine (db/kept/month_totals.h), built at once or in steps by key range
// over the lines' ids: its opening creates the tables and checks the count of writes, and makes
// the totals again when the stamp differs, is missing, or a build was left unfinished (in steps
// on its own thread for a large file, before returning for a small one); then it sets up the
// connection's triggers that keep the stamp.
//
// The same check on a connection already opened (a hosted session starting): skipped when no
// other connection has committed to the file since the last check, and while this program is
// building the totals beside the company's use.
Status check_month_balances(Connection& conn);
// The same check before a command or a hosted request reads the books, so that lines another
// program committed while the company is open show at the next read rather than after a restart
// (two statements when nothing else wrote). What the file's notes name is made good there; on a
// file large enough to build its totals in steps, lines another program changed have the totals
// checked and built again beside the company's use, as an opening does (the reports reading the
// lines until then), rather than before the command. A failure is logged: the read goes on, and
// the next one checks again.
void notice_outside_writes(Database& db);
// Whether notice_outside_writes has anything to do, read on a connection already held (the two
// statements of its quiet case): a caller that holds the connection for other reads anyway asks
// here and calls it only on true, without taking another turn on the connection. True also when
// the look itself failed, so that notice_outside_writes logs it.
bool outside_writes_to_notice(Connection& held);
// Empties the table and fills it again from the lines, in the caller's transaction, with the
// accounts' running balances and the stamp; a build in steps under way is given up.
Status rebuild_month_balances(Connection& conn);

// Whether the totals (every table of them) stand for the lines, as the caller's transaction sees
// the file: false while they are being built, and where they cannot be read at all.
bool month_totals_ready(Connection& conn);

// Waits until a build beside the company's use has ended (at once when none is running); its
// failure, if it failed. Closing the company stops a build without waiting for it; the next
// opening starts it again.
Status wait_for_month_totals(Database& db);

// From how many lines the totals are built in steps beside the company's use rather than before
// the company opens (the whole sum of a few tens of thousands of lines costs less than the
// build's own connection). Tests set it to build small books in steps.
void set_month_totals_build_in_steps_from(std::int64_t lines);
// A test's hold on a build in steps: called on the build's thread once the lines are summed,
// before their sums are added to the totals, so that writes and reports can be made while the
// totals are not ready. Empty: none.
void set_month_totals_build_hold(std::function<void()> hold);

}  // namespace velquorn::db
