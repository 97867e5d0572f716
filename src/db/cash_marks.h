#pragma once
// What this connection's writes touched that a cash-basis figure reads, noted by the writes
// themselves: TEMP triggers on the settlement tables add a row to `temp.cash_marks` in the same
// statement (and so the same transaction) as the change, so no writer can miss it and a write
// rolled back takes its marks back with it. Nothing goes into the company file: the marks and
// the triggers live in the connection's own temp schema, made when a company is opened, and
// another connection's commit is seen by the books' stamp instead.
//
// Each mark has a number that grows with every mark made (one made again takes a new number):
// a reader remembers the last number it took in, and never writes, so a report changes nothing.
//
// The marks every reader has taken in are let go by the writes that follow, in their own
// transaction (a reader changes no row): see `release_cash_marks`.
//
// A mark names a day, or a document whose settlement days are found when the marks are read
// (its rows may have moved to other days since), or the whole books (an account renamed or
// renumbered, a category changed: every day may file under another name).
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"

namespace velquorn::db {

class Connection;

enum class CashMark : std::int64_t {
  day = 0,
  invoice = 1,
  bill = 2,
  entry = 3,
  customer_credit = 4,
  vendor_credit = 5,
  pay_run = 6,
  everything = 9,
  // The file's alone: an entry added since the file's days were written, so that none of them
  // counts it. Its lines' and its own later changes mark nothing more (the days hold nothing of
  // it to take back), and its reader adds what it settles to the days kept, gathering no day
  // again, unless a document reads its lines (a bill's cost, a credit's, a pay run's) or another
  // mark names it as an entry the days did count (an id used again).
  entry_added = 10,
};

// The same marks are also made in the company file, by triggers of the file itself, into the
// set `perf_cash_marks` (kind, key): whatever connection or program writes through SQLite marks
// what it changed, so the cash-basis days kept in the file (`perf_cash_stretches`,
// `perf_cash_accounts`, `perf_cash_days`, written by the report service) stand, when a company
// is opened, for every day no mark of the file names. Derived data like the balances by month:
// made on opening, not by a schema step. Found short of any of its triggers (never made, or one
// dropped with its table), the file's kept days are let go with its marks and the triggers made.
//
// The file's marks are bounded: found past this many (new ones, since the days were last written)
// when an entry is added, each mark of a document or an entry gives way to the days it names (as
// `cash_marked_days_sql` finds them), so a bulk write of thousands of entries on a few weeks
// leaves the marks of those weeks' days and the reader gathers those weeks alone. Should the days
// themselves be past the bound, they give way to one mark of the whole books. What the marks cost
// an opening is set by the days they name, not their number: spread over the books, a thousand
// already name most days, and gathering them costs about what the whole books cost; on a few
// weeks of edits, even 4,900 cost tens of milliseconds (the opening gathers each run of touching
// marked days as one range). A lower bound would take the second case away and spare the first
// little.
inline constexpr std::int64_t kFileCashMarksBound = 5'000;
// The marks of entries added are counted apart, with a bound of their own: each costs its reader
// the entry's own lines, not its days' (a bulk write of a few thousand entries on a few weeks
// leaves those weeks as kept). Past it they give way to their days with the rest.
inline constexpr std::int64_t kFileAddedEntriesBound = 40'000;

// The days (one column) whose cash-basis figures the marks in `marks` may have moved, as the
// books stand now: the days marked and every settlement day of the documents and entries marked
// (their rows on days since left were marked by their own change). `marks` is a table or a
// parenthesised SELECT of (kind, key). A mark of the whole books names no day: its reader looks
// for it apart.
// In a trigger's form the text holds no WITH (which a trigger may not hold), each set of ids
// written out where it is read; a reader's form makes each set once, which is what a few
// thousand marks of entries need.
enum class MarkedDaysForm { with_sets, in_trigger };
std::string cash_marked_days_sql(std::string_view marks, MarkedDaysForm form = MarkedDaysForm::with_sets);

// Both logs, the connection's and the file's, are kept tables of the engine (db/kept/cash_marks.h,
// db/kept_engine.h): made with their triggers at the opening, after the schema steps (a step that
// rebuilds a table drops its temp triggers), the file's made again whole (its kept days and marks
// let go) when any trigger is missing or not this program's. A company is not opened without them.

// Whether the file's marks and every one of their triggers stand as this program makes them: if
// not, writes may have passed unmarked, and the days the file keeps say nothing.
Result<bool> file_cash_marks_stand(Connection& conn);

// Drops the file's triggers, so that the cash-basis days the file keeps are let go when it is next
// opened: for a file whose rows are copied in from elsewhere (a rebuild), which may have lost
// rows its copied days still count.
Status let_go_of_kept_cash_days(Connection& conn);

// Every reader of this connection's marks has taken in those numbered up to `through`: the writes
// from here on may drop them. Writes nothing itself. Before the first call no reader holds any
// mark (one that comes later starts after the newest), so every mark may go.
Status release_cash_marks(Connection& conn, std::int64_t through);

// At most how many marks taken in by every reader a run of writes holds: each entry added drops
// them (its document's marks are made by then), so a run holds far fewer.
inline constexpr std::int64_t kCashMarksPruneEvery = 64;

}  // namespace velquorn::db
