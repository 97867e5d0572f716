#pragma once
// The stamp of the lines the kept totals cover (db/month_balances.h), and the worksheet days' own
// stamp: what they hold, how they are read and written, and the connection's triggers that keep
// them with every write.
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/error.h"

namespace velquorn::db {

class Connection;

namespace kept {

// The stamp of the lines the totals cover: how many lines and entries there are, and a sum of a
// mark of each (its id, entry, account, amounts, class and location; an entry's id and date). This connection keeps
// it with every write through triggers of its own (temp triggers, never stored in the file), so a
// program or tool that writes lines without them leaves a stamp that no longer matches the lines.
//
// The marks are kept twice. A program that keeps the month totals but not the day totals (an
// earlier version, sharing the file) moves the first pair with its writes and leaves the second,
// which it does not know, as it was: the day totals it did not keep then no longer match, and
// are made again with the rest. Its own rebuild leaves the second pair empty, to the same end.
// A third pair does the same for the totals by day with their line counts and by the entry's
// names, which a program keeping only the first two pairs does not keep; its entries' marks also
// cover the entry's source, customer and vendor, which those totals are keyed by. A fourth pair
// is the worksheet days' copy of the marks (see stamp_worksheet_days): kept in this row rather
// than in the worksheet stamp's, so that a posting moves one stamp's page, not two, and moves it
// in one statement per row written.
inline constexpr std::string_view kCreateStamp =
    "CREATE TABLE IF NOT EXISTS perf_lines_stamp ("
    "id INTEGER PRIMARY KEY CHECK (id = 1), lines INTEGER NOT NULL, line_marks INTEGER NOT NULL, "
    "entries INTEGER NOT NULL, entry_marks INTEGER NOT NULL, day_line_marks INTEGER, day_entry_marks INTEGER, "
    "party_line_marks INTEGER, party_entry_marks INTEGER, worksheet_line_marks INTEGER, "
    "worksheet_entry_marks INTEGER)";
// Whether the stamp has the pairs after the first: a file of an earlier version has a stamp
// without some of them, and its totals are made again.
inline constexpr std::string_view kStampHasDays =
    "SELECT COUNT(*) FROM pragma_table_info('perf_lines_stamp') WHERE name IN ('day_line_marks', 'day_entry_marks', "
    "'party_line_marks', 'party_entry_marks', 'worksheet_line_marks', 'worksheet_entry_marks')";
inline constexpr std::int64_t kStampPairs = 6;  // the columns of the pairs after the first

// The entries are read once for both their marks.
inline constexpr std::string_view kFreshStamp =
    "SELECT (SELECT COUNT(*) FROM journal_entry_lines), "
    "(SELECT COALESCE(SUM(vq_mark(id, journal_entry_id, account_id, debit_amount, credit_amount, class_id, "
    "location_id)), 0) "
    "FROM journal_entry_lines), e.n, e.m, e.p FROM (SELECT COUNT(*) AS n, "
    "COALESCE(SUM(vq_mark(id, entry_date)), 0) AS m, "
    "COALESCE(SUM(vq_mark(id, entry_date, source_type, customer_id, vendor_id)), 0) AS p FROM journal_entries) e";

inline constexpr std::string_view kStoredStamp =
    "SELECT lines, line_marks, entries, entry_marks, day_line_marks, day_entry_marks, party_line_marks, "
    "party_entry_marks FROM perf_lines_stamp WHERE id = 1";

struct Stamp {
  std::int64_t lines = 0, line_marks = 0, entries = 0, entry_marks = 0;
  // The second pair of marks (kCreateStamp); none where a program that does not keep it wrote
  // the stamp last.
  std::optional<std::int64_t> day_line_marks = 0, day_entry_marks = 0;
  // The third pair (kCreateStamp), the same way.
  std::optional<std::int64_t> party_line_marks = 0, party_entry_marks = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

// The stamp as stored, or (kFreshStamp) as the lines give it, whose second pair of marks is the
// first's and whose third pair is the lines' marks and the entries' wider marks.
Result<std::optional<Stamp>> read_stamp(Connection& conn, std::string_view sql);

// The stamp's table made anew, empty: one of an earlier version lacks the second pair of marks.
Status new_stamp_table(Connection& conn);

// The worksheet days' stamp as the file stands: the items as they are, and the lines' stamp's
// fourth pair set to its first (made in the same transaction as it).
Status stamp_worksheet_days(Connection& conn);

// Whether the worksheet days' stamp agrees with the items, and the lines' stamp's fourth pair with
// its first.
Result<bool> worksheet_stamp_matches(Connection& conn);

// Both stamps made anew as the lines stand, in the caller's transaction, with the count of
// writes set even (cover_line_writes below).
Status stamp_from_lines(Connection& conn);
// Both stamps made anew for no lines at all, in the caller's transaction, the count of writes
// likewise: a build beside the company's use adds the lines it reads to them.
Status stamp_nothing(Connection& conn);

// The file's own count of the writes that could move the totals: every insert, delete and update
// of a line, an entry or a reconciliation item (of the columns the stamps mark), counted by
// triggers stored in the file, so that any writer fires them: an earlier version of this
// program, a peer of another version, a bare SQLite connection. Beside it, the count of those
// writes the totals cover, which only this program's connection moves, in the same statement as
// the stamps. While the two are equal and the triggers are as this program makes them, every
// write since the stamps were made was kept with them, and the totals stand without a line being
// read; when they differ, or the triggers are gone (a file of an earlier version, or one whose
// triggers were dropped), the stamps are checked against the lines as before.
inline constexpr std::string_view kCreateLineWrites =
    "CREATE TABLE IF NOT EXISTS perf_line_writes (id INTEGER PRIMARY KEY CHECK (id = 1), "
    "writes INTEGER NOT NULL, covered INTEGER NOT NULL)";

// Whether the file's table of the count and its triggers are there, as this program makes them:
// then a write of any writer moves the count.
Result<bool> line_writes_kept(Connection& conn);

// Whether the count shows every write since the stamps were made kept with them, in the caller's
// transaction.
Result<bool> line_writes_covered(Connection& conn);

// The file's triggers made as this program makes them, and both counts set even, in the caller's
// transaction: the stamps were just made from the lines, or checked against them.
Status cover_line_writes(Connection& conn);

// The connection's own triggers, one for each write the count watches, that keep the stamps and
// the count of writes covered: those on the lines and the entries (which move both stamps), and
// those on the reconciliation items (the worksheet days' stamp alone), as the statements that make
// them (db/connection_objects.h).
std::string_view stamp_triggers();
std::string_view worksheet_stamp_triggers();

}  // namespace kept
}  // namespace velquorn::db
