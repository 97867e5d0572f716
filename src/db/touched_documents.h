#pragma once
// A log, stored in the company file, of the documents other programs' writes touched, beside a
// table the company connection keeps with its own triggers (db/kept_table.h). Those call
// functions only this program has, so another writer passes them by; the log's triggers are
// stored in the file instead, plain SQL that every writer runs in the same statement as its write
// (an earlier version of this program, another tool, a bare SQLite connection), and note the id
// and kind of each document a write touched. This program's connection leaves its own writes
// unnoted (a TEMP trigger of its own ignores them), its triggers having kept the table already.
// When another connection's commit is noticed, the documents noted are made good and the notes
// dropped in one write, instead of every document being read again.
//
// The notes tell what changed only while the log's table and every one of its triggers stand as
// this program makes them (a name in a trigger quoted by a table's renaming counts the same): a
// trigger dropped (a schema step that rebuilds a table, a tool) or
// altered may have let writes by unnoted. A note of a kind the log does not keep says the same
// (a schema step leaves one of kTouchedAll, for the table to be made again once), and so do more
// notes than the caller's bound, past which making each document good costs more than making all.
// Then the kept table is filled afresh from the books and the log made again, in one write.
//
// A REPLACE takes away the row it replaces without the removal's triggers (SQLite fires them only
// with recursive triggers, which the schema's row-version triggers rule out), so each table also
// notes, before an insert or a change of its keys, the documents of the rows of the same id or
// unique key, which that write would take away.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "db/stored_triggers.h"

namespace velquorn::db {

class Connection;

// A table whose writes touch documents of one kind: the column naming the document (`id` for the
// documents' own rows), the columns an update must name to touch it, and its UNIQUE columns
// besides `id`, which a REPLACE may meet (empty: none).
struct TouchedBy {
  std::string_view table;
  std::string_view kind;
  std::string_view document;
  std::string_view columns;
  std::string_view unique;
};

// The kind of the note that says the log cannot tell what changed.
inline constexpr std::string_view kTouchedAll = "all";

struct TouchedLog {
  std::string name;                     // its table: `<kept table>_touched`
  std::string table;                    // the table's text, as the file stores it
  std::string prefix;                   // the kept table's name and '_': every stored trigger of it is the log's
  std::vector<StoredTrigger> triggers;  // as the file stores them
  // The connection's own TEMP trigger that leaves this connection's writes unnoted, for the kept
  // table's connection triggers (named with `connection_prefix`).
  std::string passed_by;
  std::vector<std::string> kinds;
};

// The log beside the kept table `kept`, noting the writes of every table of `by`.
TouchedLog touched_log(std::string_view kept, std::string_view connection_prefix, std::span<const TouchedBy> by);

struct TouchedNotes {
  bool stands = false;     // the table and every trigger as this program makes them
  std::int64_t notes = 0;  // of its kinds, counted up to the bound and one
  bool cannot_tell = false;  // a note of another kind
  // Whether the notes name every document written since the log was last made good.
  bool tell(std::int64_t bound) const { return stands && !cannot_tell && notes <= bound; }
  bool nothing_noted() const { return stands && !cannot_tell && notes == 0; }
};
Result<TouchedNotes> read_touched_notes(Connection& conn, const TouchedLog& log, std::int64_t bound);

// The ids noted of `kind`, as a query for an IN (...) list.
std::string touched_ids(const TouchedLog& log, std::string_view kind);

// In the caller's write transaction: the table and triggers made again where they do not stand as
// this program makes them, and the notes dropped. For a kept table just filled from the books.
Status make_touched_log_afresh(Connection& conn, const TouchedLog& log);

// A note that the log cannot tell what changed, where its table is there: the kept table is then
// filled afresh at the next look. For rows that need making again for another reason (columns an
// earlier program's table lacked).
Status note_touched_all(Connection& conn, const TouchedLog& log);

// The look of a kept table with a log when another connection's commit is noticed: nothing more
// than a read where nothing was noted; else, under the write lock, the documents noted made good
// by `made_good` (statements that read the notes through touched_ids, none holding a semicolon
// of its own) and the notes dropped, or, where the notes cannot tell, the table filled afresh by
// `fill` (which makes the log afresh too); then this connection's triggers made where missing
// (`connection_triggers`).
Status recheck_by_touched(Connection& conn, const TouchedLog& log, std::int64_t bound, std::string_view made_good,
                          Status (*fill)(Connection&), std::string_view connection_triggers);

}  // namespace velquorn::db
