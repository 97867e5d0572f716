#pragma once
// The payee of every register line kept in the file, so that a window in payee order is read
// from an index range instead of a sort of every line.
//
// A line's payee comes from its entry's register details, from its entry's description, from a
// "Paycheck #" text of its own or its entry's, or from its entry's vendor or customer (the
// register's rules, services/banking/register_rules.h, which the rows are made with through
// db/register_functions.h), so no index over the books covers it. `perf_register_payees` holds one row per line on a ledger
// account that a bank account keeps its register on: the payee lower-cased as the register's sort
// compares it, the line's place in the register's own order (date, entry, line order, line, all
// newest first), which breaks ties, and its effect on the balance in cents (as the month totals
// count it), so that a line's running balance within its day is read from the account's own lines
// of the day. Its table and indexes are made by a schema step.
//
// The rows are kept by temp triggers of the company's connection in the same statement as every
// write the payee hangs on (lines, entries, register details, the payment documents' numbers,
// vendors' and customers' names, which ledger account a bank account uses), whatever code makes
// it. Beside them, triggers stored in the file count every such write by any writer (an earlier
// version, a peer of another version, a bare SQLite connection), and note what a write not kept
// touched (the line, the entry, the party, the document, the ledger account) in
// `perf_register_payee_marks`; the connection's triggers, which run first, count those they kept.
// While the two counts agree and the stored triggers are as this program makes them, the rows
// stand. When another writer's commit leaves the counts uneven, the next window in payee order
// (or the next opening, or hosted session's start) makes the noted rows good from the books; when
// the stored triggers are not as this program makes them (a file of an earlier version, one
// dropped by hand), the next opening makes every row again, in steps beside the first screens
// on a long register.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace velquorn::db {

class Connection;
class Database;

// The kept rows also hold what a register's search reads of their line, so that a searched
// window tests each row it meets instead of shaping every line: its words as the register's rules
// make them (vq_register_words, db/register_functions.h), the category's account where the
// category is an account's name, kept as the account's id (a name changes without a write to the
// line), and the line's credit in cents beside its effect, which together give its payment and
// deposit. A search tests each row by vq_register_words_hold.

// Registers the functions the rows are made with, makes the rows good when the counts or the
// stored triggers say a write was not kept, and adds the connection's triggers: the kept-table
// engine's look when another connection's commit is noticed, and for tests. A settled file (its
// triggers stamped at the schema version it has, every write kept) is checked in one read
// (db/register_stamps.h).
//
// At a company's opening the engine (db/kept/register_payees.h) does the same, except that rows
// of many lines still to be made (a file whose triggers are not as this program makes them, an
// earlier build not finished, many writes of another program's noted) are made by a build in
// steps beside the company's use, on a thread of its own, each step a short write of the
// company's connection; until it is done windows in payee order read the register's lines. The
// build's place is kept in the file, so a build the closing stopped goes on at the next opening.
Status keep_register_payees(Connection& conn);

// Waits for the builds in steps of `db` (none: at once), for tests and benchmarks.
Status wait_for_register_payees(Database& db);

// How many line ids a step of the build makes rows for, and from how many lines still to make
// the opening leaves them to the build; for tests (2,000 and 20,000 otherwise).
void set_register_payees_build_steps(std::int64_t lines, std::int64_t from);

// A test's hold, called on the build's thread after each step; false stops the build there, as
// closing the company would.
void set_register_payees_build_hold(std::function<bool()> hold);

// Whether this connection keeps the rows with its writes, so reading them is reading the books.
bool register_payees_kept(Connection& conn);

// What to read the rows from, as a table of the same columns: the kept rows while they stand;
// after another connection's commit that the file's triggers noted, the kept rows that stand
// beside the noted ones made afresh from the books, read without writing (the next opening or
// hosted session's start makes them good in the file). None when the rows cannot be read (no
// triggers of this connection's, the file's triggers not as this program makes them, a file
// without them): the register's lines answer then. The caller holds the lock.
std::optional<std::string> register_payee_rows(Connection& conn);

// What register_payee_rows reads beside the kept rows after another connection's noted commit:
// the lines whose kept rows no longer stand (a SELECT of line ids) and those lines' rows made
// afresh from the books (a SELECT of the table's columns in its order). A window walks the kept
// rows' index less the first and merges in the few of the second, instead of sorting the union.
struct NotedPayeeRows {
  std::string left_out;
  std::string fresh;
};
const NotedPayeeRows& noted_payee_rows();

// The same noted lines' rows made afresh with what a search reads of them too: every column of
// the table, in its order, for a searched window read beside the kept rows.
const std::string& noted_searched_payee_rows();

// While the rows are made in steps beside the company's use: the first line id the build has not
// made rows for yet, the rows of the lines below it standing as the kept rows do (kept by this
// connection's triggers, another connection's writes noted by the file's), and whether such a
// noted commit stands beside them. A searched window reads those rows and makes the rest of its
// account's afresh (unbuilt_searched_payee_rows), which costs little once the build is well on.
// None when no build is under way or the rows cannot be read. The caller holds the lock.
struct PayeesBeingBuilt {
  std::int64_t from_line = 0;
  bool noted = false;
};
std::optional<PayeesBeingBuilt> register_payees_being_built(Connection& conn);

// The rows of one account's lines (bound as :account) from a line id on (:built_below), made
// afresh from the books with every column of the table, in its order.
const std::string& unbuilt_searched_payee_rows();

// The rows made afresh from the books, all at once, in the caller's transaction.
Status rebuild_register_payees(Connection& conn);

}  // namespace velquorn::db
