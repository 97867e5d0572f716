#pragma once
// One table kept beside the books, as data: what it is made of, what it follows, how it is made
// whole and how it is checked. A module states its tables by registering one of these each
// (db/kept_tables.h); the engine (db/kept_engine.h) does the rest for every one alike, so no
// kept table carries its own copy of the making, the trust and the repair.
//
// Its triggers are of one of two homes:
// - stored in the company file, plain SQL that any writer of the file runs in the same statement
//   as its write (this program, an older one, another tool, a bare SQLite connection), so the
//   table can only fall behind where a trigger is missing or not this program's; the engine then
//   makes it again. Its rows stand for the books only while it is whole: `<name>_kept` holds that
//   mark (one row, `whole` 0 or 1), so a table filled from other kept tables can wait, marked not
//   whole, until those stand.
// - the company connection's own (TEMP, db/connection_objects.h), for a table whose triggers call
//   a function only this program has. Another writer passes them by, so such a table is trusted
//   by a stamp of the rows it covers, which its build writes and its triggers move with it: where
//   the stamp no longer stands for the rows (at the opening, or when another connection's commit
//   is noticed) the table is filled again.
//
// Or it is a log (`log`): what writes touched, noted by its triggers for readers that take in
// the notes made after the last they saw. A log is no sum of the books, so it has no build and no
// fresh sum to be checked against: it is made with its triggers, trusted while they stand as this
// program makes them (stored ones by their text, the connection's by their count), and emptied
// whenever they are made again, since writes may have passed it by while one was missing.
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "db/stored_triggers.h"

namespace velquorn::db {

class Connection;

// A table of the books a kept table follows, and the columns whose change moves it (an update
// leaving them all as they were changes nothing kept).
struct KeptWatch {
  std::string table;
  std::string columns;
};

struct KeptTable {
  // Its table. Its triggers are the file's triggers named `<name>_…` (any other trigger of that
  // name makes the table untrusted, as a missing one does); its mark of wholeness `<name>_kept`.
  std::string name;
  // The statements that make its tables where missing (CREATE … IF NOT EXISTS).
  std::string create;
  // What a file of an earlier program lacks of them (columns added since), made good after
  // `create`; none: nothing.
  Status (*upgrade)(Connection&) = nullptr;
  // Its indexes (CREATE INDEX … IF NOT EXISTS), made once the tables are whole in their columns.
  std::string indexes;
  // The functions of this program its triggers and build call, registered on the connection
  // before anything runs them; none: plain SQL.
  Status (*functions)(Connection&) = nullptr;
  // The tables it makes besides `name`, emptied with it.
  std::vector<std::string> also;
  std::vector<KeptWatch> watches;
  // Each as the file stores it: the text it is made with.
  std::vector<StoredTrigger> triggers;
  // Or the connection's own: "CREATE TEMP TRIGGER IF NOT EXISTS …" statements (and any TEMP VIEW
  // they write through), each named with `connection_prefix`; and the query answering 1 while the
  // stamp stands for the rows.
  std::string connection_triggers;
  std::string connection_prefix;
  std::string stands;
  // The statements that fill the emptied table from the books, all in one transaction.
  std::string build;
  // Or, for a table kept by the connection's triggers, the statements that bring its rows in
  // line with the books in place where they no longer stand (a few rows another program's writes
  // left behind, out of many); none: emptied and built.
  std::string repair;
  // Whether what `build` reads stands for the books now (other kept tables it is filled from);
  // none: always. Until then the table waits, not whole, and its readers read the books.
  bool (*can_build)(Connection&) = nullptr;
  // Its check: the rows that count as held (a row of nothing on both sides may stay), and the
  // same columns summed afresh from the books. Whole, the two are the same set.
  std::string kept_rows;
  std::string fresh_rows;
  // Whether a write its triggers may not have seen whole (a writer of the file that did not keep
  // the count of writes, and could have replaced a row in place) sends it back to be filled.
  bool doubted_by_outside_writes = false;
  // A log of writes, not a sum of the books (above): `build`, `repair`, `stands`, `kept_rows` and
  // `fresh_rows` stay empty. One kept by the connection's triggers lives in its temp schema.
  bool log = false;
  // Whether the company may not be opened without it: readers that cannot tell a write went by
  // without it, with no plain reading of the books to fall back on.
  bool required = false;

  bool kept_by_connection() const { return !connection_triggers.empty(); }
  // The schema its tables are in.
  std::string_view schema() const { return log && kept_by_connection() ? "temp" : "main"; }
};

}  // namespace velquorn::db
