#pragma once
// The months whose filtered register figures a write may have changed, noted by the writes
// themselves in the company file: triggers stored in the file on every table a filter reads
// (lines, entries, register details, reconciliations and their items, the payment documents
// whose numbers make a check) put the month of each entry touched into `perf_register_marks`,
// in the same statement as the change, under a number larger than any before it. So every
// writer marks what it changed, whichever connection or program it is (another connection of
// this program, a peer, an earlier version, a bare SQLite connection), and a write rolled back
// takes its marks back with it. Each month is one row, under the newest number, so the table
// holds at most one row per month of the books and is never cleared.
//
// A stored trigger fires for whoever writes; a write goes unmarked only while a trigger is not
// there (dropped with its table by a step that rebuilt it, by a tool, by a rebuild of the file)
// or not as this program makes it, and any such change moves the file's schema version. So a
// reader takes in the marks made after a number it read only while the schema version is the
// one at which it found every trigger as this program makes them; after any change to the
// schema it reads every line again.
//
// Derived data, like the kept totals: a log of the engine's (db/kept/register_marks.h,
// db/kept_engine.h), whose table and triggers are made at the opening (and by a filtered window
// that finds them gone), not by a schema step, so earlier versions still open the file, and mark
// with its triggers as they write. Made again, the table is emptied: the schema change sends
// every reader back to the lines anyway.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"

namespace velquorn::db {

class Connection;

// Drops the file's triggers, so that rows copied in from elsewhere (a rebuild) are not marked
// again over the marks copied with them; the next opening makes them again.
Status let_go_of_register_marks(Connection& conn);

// The file's marks as one look found them.
struct MarksSeen {
  std::int64_t schema = 0;  // the file's schema version, at which every trigger stands
  std::int64_t last = 0;    // the newest mark's number (0 when none was made)
};

// The marks, once the table and every trigger are found as this program makes them; those
// missing or changed are made again first when the connection is outside a transaction (one
// write, after something took them away). None when they do not stand and cannot be made
// (inside a transaction, a read-only connection, a schema short of a watched table, a trigger of
// their name this program does not make): every window then reads every line.
Result<std::optional<MarksSeen>> standing_register_marks(Connection& conn);

// The marks now, when the file's schema version is still `schema` (so every trigger has stood
// since it was found so); none when it moved.
Result<std::optional<MarksSeen>> register_marks_since_schema(Connection& conn, std::int64_t schema);

// The months ("YYYY-MM", as `substr(entry_date, 1, 7)` gives them) marked after mark `after`.
Result<std::vector<std::string>> months_marked_after(Connection& conn, std::int64_t after);

}  // namespace velquorn::db
