#pragma once
// Whether a database file from outside may become a company's books: a backup to restore, an
// accountant's copy to open. Such a file (the program's own copy of it, which it may write) is
// looked at on a connection that writes nothing and runs none of its code, before the program opens it as a company — where its triggers would run on every
// write, its views on every read, and a newer schema would stop the next start.
//
// The file passes when it holds exactly what this program's schema makes at the file's version
// (every table, and no table, index, trigger or view the program does not make; the derived
// perf_ objects a company gains when opened may be there or not, those a schema step makes only
// from that step's version on), passes SQLite's integrity and
// foreign-key checks, holds no infinite number, and its rows make sound books (db/books_check.h).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velquorn::backup {

enum class BooksFileFault {
  cannot_open,      // SQLite could not open it; detail: SQLite's text
  not_a_database,   // no SQLite database at all (an export, a part of a file)
  unreadable,       // SQLite could not read it; detail: SQLite's text
  newer_version,    // version: the file's schema version, above this program's
  invalid_version,  // version: negative, never written by this program
  damaged,          // the integrity check found damage, or reading met it; detail: the first line
  check_failed,     // the integrity check could not run to its end; detail: SQLite's text
  not_books,        // no company_settings table: a database of another program, or empty
  foreign_object,   // detail: the type and name of an object the program does not make
  missing_table,    // detail: the name of a table the program makes that is not there
  broken_links,     // detail: a table whose rows name rows that do not exist
  non_finite,       // detail: table.column holding an infinite number
  unsound_books,    // detail: the first fault of the books' rows, a sentence for the user
};

struct BooksFileRefusal {
  BooksFileFault fault = BooksFileFault::unreadable;
  std::string detail;
  std::int64_t version = 0;
};

// Drops from the program's own copy of a file from outside (before check_books_file judges it)
// the derived perf_ objects that no schema step makes and that are not in this build's text: an
// earlier build of the program wrote its triggers, indexes and kept tables so, and a backup of
// its books would otherwise be refused as holding objects the program does not make. Where a
// kept table is in another build's layout (or one this build no longer keeps), every derived
// object goes, kept tables with their counters, and the opening builds them all from the books;
// otherwise only the triggers, indexes and views, and a kept table whose triggers were not there
// is trusted no more and built again. Nothing of the books is lost. Runs none of the file's
// code; where the file cannot be opened or changed it is left as it was.
void forget_older_derived_objects(const std::filesystem::path& file);

// None when the file may become a company's books. Writes nothing to the file (a file in
// write-ahead-log mode gains SQLite's companions beside it while it is looked at).
std::optional<BooksFileRefusal> check_books_file(const std::filesystem::path& file);

}  // namespace velquorn::backup
