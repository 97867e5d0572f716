#pragma once
// The rows a REPLACE removes, for a kept table whose stored triggers keep exact sums. An
// `INSERT OR REPLACE` or `UPDATE OR REPLACE` that meets a row of the same id or of another of
// the table's unique keys removes that row without its removal's triggers (SQLite fires them
// only with recursive triggers, which the schema's row-version triggers, each an update of its
// own table, rule out), and its foreign keys' cascades take the row's dependants with it, whose
// own removal's triggers then find the row gone. So a kept table would count the row replaced
// for good.
//
// These triggers note, before each insert or change of a key that meets rows, what those rows
// count for (in a table of notes of the kept table's own), and, once the row is written, take
// off what the rows replaced counted for. A write that meets rows without replacing them (OR
// IGNORE, an upsert, a failure) leaves its notes behind with the rows still there: they are
// dropped, as not replaced, by the next write's notes before anything reads them.
#include <string>
#include <string_view>
#include <vector>

#include "db/stored_triggers.h"

namespace velquorn::db {

struct ReplacedRows {
  // The table written and its unique keys besides its integer id, named with commas between.
  std::string_view table;
  std::string_view unique;
  // The kind its notes go under in the notes table, which holds (kind, id, …) with (kind, id)
  // its key: one notes table serves the several tables a kept table follows.
  std::string_view kind;
  // The columns the notes hold after kind and id, and the query giving them for the rows of
  // `table` a write may replace: `{rows}` stands for the condition on those rows, aliased `r`
  // (a query over several of them, as a sum with GROUP BY r.id, gives one note each).
  std::string columns;
  std::string noted;
  // The statements that take off what the noted rows replaced counted for, each ended by a
  // semicolon; they read the notes of their kind, which by then are of rows gone alone.
  std::string made_good;
};

// The stored triggers for `rows`, named `<prefix><table>_…`, that note into `notes` and make
// good from them: before and after an insert, before and after a change of a key, each gated
// (db/stored_triggers.h), with the tables they hand their rows to, which the kept table's own
// are made with.
GatedTrigger replaced_rows_triggers(std::string_view prefix, std::string_view notes, const ReplacedRows& rows);

// What a trigger on the removal of the table's rows (OLD) does besides its own work: a row it
// takes off itself is not taken off again by the notes. A writer with recursive triggers on has
// a REPLACE fire the removal's triggers; and a note left behind by a write that replaced nothing
// goes with the row it names.
std::string replaced_row_removed(std::string_view notes, std::string_view kind);

// The notes of `kind` in `notes`, as a query's FROM reads them: `notes WHERE kind = '<kind>'`.
std::string replaced_notes(std::string_view notes, std::string_view kind);

}  // namespace velquorn::db
