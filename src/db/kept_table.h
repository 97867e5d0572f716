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
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "db/stored_triggers.h"

namespace velquorn::db {

class Connection;
class Database;

// A build of a kept table in steps beside the company's use, kept by the engine for the company
// until it ends; dropping it stops it (the next opening builds again).
class KeptBuild {
 public:
  virtual ~KeptBuild() = default;
  // Waits until it has ended; its failure, if it failed.
  virtual Status wait() = 0;
  // Whether it has ended, without waiting: a build that cannot tell stays kept until the company
  // closes.
  virtual bool ended() { return false; }
};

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

  // The build as code rather than statements, for a table whose build writes more than its rows
  // (a stamp beside them) or reads the books once for several tables; it empties what it fills.
  // None: `build`.
  Status (*fill)(Connection&) = nullptr;
  // Whether the stamp stands, as code, where `stands` cannot say it in one query (it trusts
  // triggers stored in the file by their text). None: `stands`.
  Result<bool> (*stands_with)(Connection&) = nullptr;
  // Its own look when another connection's commit is noticed, in place of the check of its
  // stamp (one that reads a count of writes first and the rows only where that cannot tell).
  Status (*recheck)(Connection&) = nullptr;

  // Built at once or in steps by key range. A table whose build reads more than an opening may
  // wait for (every line of a large file) is filled at once only while `steps_over` spans fewer
  // than `steps_from()` ids; past that it is marked and built in steps over ranges of those ids,
  // on a connection and a thread of its own beside the company's use, while its readers read
  // the books. `open_in_steps` is then its whole opening: it looks at what the file holds, fills
  // the table at once where the file is small, and otherwise marks it and answers the build it
  // started (none where nothing was left to build).
  std::string steps_over;
  std::int64_t (*steps_from)() = nullptr;
  Result<std::unique_ptr<KeptBuild>> (*open_in_steps)(Database&) = nullptr;
  // Its look when another connection's commit is noticed, in place of `recheck`, for a table
  // whose recheck could otherwise make it whole before the command that noticed the commit: what
  // can be made good from what the writes touched is, the rest is built in steps beside the
  // company's use as at its opening (the build answered is kept the same way). None: `recheck`.
  Result<std::unique_ptr<KeptBuild>> (*notice_in_steps)(Database&) = nullptr;
  // Whether its look at another connection's commit commits apart from the write the other
  // tables share then (db/kept_engine.h: notice_kept_tables): a build it starts reads the file on
  // a connection of its own from the state its look committed, which a write still open would
  // hide from it.
  bool notice_apart = false;

  // Kept by the program's own posting (which moves it beside every line it writes), not by
  // triggers: a line written by plain SQL on the company's connection, which no command does,
  // passes it by. Another program's writes are caught by its stamp like any other's.
  bool kept_by_posting = false;

  bool kept_by_connection() const { return !connection_triggers.empty(); }
  // The schema its tables are in.
  std::string_view schema() const { return log && kept_by_connection() ? "temp" : "main"; }
};

}  // namespace velquorn::db
