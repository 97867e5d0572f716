#pragma once
// The one engine every kept table (db/kept_table.h) runs under: it makes a table and its
// triggers, trusts it only while every trigger stands as this program makes it, fills it when
// what its build reads stands, marks it not whole when writes may have passed it by, lets it go,
// counts it and checks it against the books. Nothing here knows a kept table by name: each call
// takes a descriptor, or the registry (db/kept_tables.h) for all.
//
// Nothing here writes SQLite's own schema tables: triggers and tables are made and dropped by
// their own statements, and the schema is only read.
#include <cstdint>
#include <functional>
#include <string_view>

#include "common/error.h"
#include "db/kept_table.h"
#include "db/kept_tables.h"

namespace velquorn::db {

class Connection;
class Database;

enum class KeptState {
  missing,  // a table or a trigger missing, or one not as this program makes it, or one besides
  waiting,  // made and kept by its triggers, but not yet filled: its readers read the books
  whole,    // stands for the books
};

Result<KeptState> kept_state(Connection& conn, const KeptTable& table);

// Makes the table and its triggers when any is missing or not this program's (emptied and
// marked not whole, since its rows were kept by triggers that may have been missing a while),
// and fills it when it is not whole and its build can run. One write, under the write lock.
Status install_kept_table(Connection& conn, const KeptTable& table);
// Every registered table, each in its own write; a table that cannot be made is left for the
// next opening (its readers read the books). The first failure of a table the company cannot be
// opened without (`required`) is answered, named by its table; others answer nothing.
//
// A log (db/kept_table.h) is made with its triggers where any is missing or not this program's,
// emptied as it is; it is never filled, doubted or checked against the books, and the
// connection's own log is never emptied.
Status install_kept_tables(Connection& conn, const KeptTables& tables);

// Every table kept by the connection's own triggers checked by its stamp (or by its own look,
// where it has one) and filled again where it no longer stands: when another connection's commit
// is noticed (db/month_balances.h).
Status recheck_kept_tables(Connection& conn, const KeptTables& tables);

// At a company's opening, every registered table: each built in steps by key range through its
// own opening first (kept_table.h; its build, where it starts one, kept with the company until it
// ends or the company closes), a failure of which fails the opening; then the rest installed.
Status open_kept_tables(Database& db, const KeptTables& tables);
// When another connection's commit is noticed, every table with a look of its own for it
// (`notice_in_steps`, db/kept_table.h) takes it: a change too large to be made good at once is
// then built in steps beside the company's use, its readers reading the books meanwhile, rather
// than before the command that noticed it. Builds that have ended are let go. The first failure,
// every table looked at.
Status reopen_kept_builds(Database& db, const KeptTables& tables);
// Every table's look when another connection's commit is noticed (db/month_balances.h): those
// whose look commits apart (`notice_apart`) first, each as reopen_kept_builds or
// recheck_kept_tables looks; then, of the rest, those that no longer stand (read in one read of
// the file, without the write lock) are made good together in one write transaction, each in a
// savepoint of its own, so that one whose look fails is left as it was and the others are still
// made good; a write SQLite takes back whole leaves every table of it as it was. Then every
// table's connection triggers are made where one is missing or not as made (a look of the temp
// schema's version when nothing there moved). The first failure, named by its table.
Status notice_kept_tables(Database& db, const KeptTables& tables);
// Waits until every build beside the company's use has ended (at once when none runs); the first
// failure.
Status wait_for_kept_builds(Database& db);

// Whether the table is built in steps at its opening: the ids of what its steps run over span at
// least its `steps_from()` (never for a database without a file).
Result<bool> builds_in_steps(Database& db, const KeptTable& table);
// Calls `step(from, to)` over the ids of `table` in ranges of `ids` from the least to the
// greatest, while `go()`: a build in steps by key range, each step's read a few tens of
// milliseconds.
Status for_each_key_range(Connection& conn, std::string_view table, std::int64_t ids, const std::function<bool()>& go,
                          const std::function<Status(std::int64_t, std::int64_t)>& step);

// Whether this connection keeps the table with its writes (its tables there and every trigger of
// the connection's in place), so reading it is reading the file; false for a table whose
// triggers are stored.
bool kept_by_this_connection(Connection& conn, const KeptTable& table);

// Whether the table may be read for the books as the caller sees the file. Not whole but
// fillable, it is filled first, in a write of its own; a caller inside a transaction, or a write
// that cannot be made now (another writer holds the file), leaves it for later and answers false.
bool kept_table_ready(Connection& conn, const KeptTable& table);
// Fills every table waiting whose build can now run: for the end of a build of what they read.
void fill_waiting_kept_tables(Connection& conn, const KeptTables& tables);
// Fills the tables an opening left waiting while the totals were being built beside it
// (open_kept_tables): for the build, once the tables by account stand.
void fill_kept_after_accounts(Connection& conn, const KeptTables& tables);

// Marks not whole every table that writes the file's count of writes did not see may have passed
// by (db/kept_table.h), in the caller's write transaction; a table not there is left alone.
Status doubt_kept_tables(Connection& conn, const KeptTables& tables);
Status doubt_kept_table(Connection& conn, const KeptTable& table);

// Drops the table's triggers (all of its name), so that it is made again when the file is next
// opened: for a file whose rows are copied in from elsewhere, where the copied rows would
// otherwise be kept again over the copied table.
Status let_go_of_kept_table(Connection& conn, const KeptTable& table);
Status let_go_of_kept_tables(Connection& conn, const KeptTables& tables);

// Made again from nothing: triggers dropped and made, the table emptied and filled (or left
// waiting when its build cannot run yet). One write.
Status rebuild_kept_table(Connection& conn, const KeptTable& table);

// Emptied and filled from the books in the caller's transaction, its triggers as they are.
Status fill_kept_table(Connection& conn, const KeptTable& table);

// The rows it holds that count (its check's kept rows; every row of a log).
Result<std::int64_t> kept_rows_held(Connection& conn, const KeptTable& table);
// Its faults against the books: the kept rows no fresh sum gives, and the fresh sums no kept row
// holds. 0 for a whole table that is right, and for a log, which has no fresh sum.
Result<std::int64_t> kept_table_faults(Connection& conn, const KeptTable& table);

}  // namespace velquorn::db
