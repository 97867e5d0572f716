#pragma once
// What a bank register shows of a line's texts (its description, reference, payee and customer),
// and the payee of every register line kept in the file so that a window in payee order is read
// from an index range instead of a sort of every line.
//
// A line's payee comes from its entry's register details, from its entry's description, from a
// "Paycheck #" text of its own or its entry's, or from its entry's vendor or customer, so no
// index over the books covers it. `perf_register_payees` holds one row per line on a ledger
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
#include "db/register_description.h"

namespace velquorn::db {

class Connection;
class Database;

// What a register line's texts are made from, as the listing reads them.
struct RegisterLineSources {
  std::string_view source_type;
  std::optional<std::string_view> entry_description;
  std::optional<std::string_view> line_description;
  std::int64_t bank_lines = 0;  // the entry's lines on the same account
  // The register details' kind of entry; absent for an entry written before the register kept
  // its details, which is read from its description.
  std::optional<std::string_view> detail_type;
  std::optional<std::string_view> detail_payee;
  std::optional<std::string_view> detail_number;
  std::optional<std::string_view> doc_reference;  // the payment document's number
  std::optional<std::string_view> vendor_name;
  std::optional<std::string_view> customer_company, customer_first, customer_last;
};

struct RegisterLineTexts {
  std::string description;
  std::optional<std::string> reference;
  std::optional<std::string> payee;
  std::optional<std::string> customer_name;
  // The parts of a register entry without details, read from its description.
  std::optional<RegisterDescriptionParts> parsed;
};

RegisterLineTexts register_line_texts(const RegisterLineSources& s);

// The key the register's payee order compares: the payee lower-cased, empty when there is none.
std::string register_payee_key(const RegisterLineSources& s);

// Joins a line's searched words; no typed search holds it, so a match never spans two words.
inline constexpr char kRegisterWordGap = '\x1f';

// Appends `word` lower-cased and a gap to the words a register's search reads of a line.
void append_searched_word(std::string& words, std::string_view word);

// The kept rows also hold what a register's search reads of their line, so that a searched
// window tests each row it meets instead of shaping every line: its words lower-cased and joined
// in the order the register keeps them (reference, payee, memo, category, description, vendor,
// customer), the category left empty where it is an account's name, which is kept as the
// account's id instead (a name changes without a write to the line), and the line's credit in
// cents beside its effect, which together give its payment and deposit. What a line's memo and
// category are made of is read as the listing reads it: the register details' memo, and the
// entry's lines on other accounts (a split counted, else the largest of them).
struct RegisterSearchSources {
  RegisterLineSources line;
  std::optional<std::string_view> detail_memo;
  std::int64_t other_lines = 0;  // the entry's lines on other accounts
};
std::string register_searched_words(const RegisterSearchSources& s);
// The connection that keeps the rows also has vq_register_words_hold(words, sought), true where
// the words hold the sought bytes (as instr() finds them, faster): what a search tests each row by.

// Registers the function the rows are made with, makes the rows good when the counts or the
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

// The rows made afresh from the books, all at once, in the caller's transaction.
Status rebuild_register_payees(Connection& conn);

}  // namespace velquorn::db
