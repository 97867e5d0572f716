#pragma once
// The triggers a company file stores for this program's kept tables, told apart by a name prefix
// of their own. Stored in the file, they can be dropped or rewritten behind this program's back
// (a schema step that rebuilds a table, another tool, a hand edit), so a kept table is trusted
// only while its triggers are there with exactly the text this program makes them with.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"

namespace velquorn::db {

class Connection;

struct StoredTrigger {
  std::string name;
  std::string sql;  // as the file stores it: the text it was made with
};

// Whether the file's triggers named with `prefix` are exactly `expected`: each one there with
// its very text, and none besides (one of another text or an extra one could move the table
// the others keep). `prefix` is matched literally.
Result<bool> stored_triggers_are(Connection& conn, std::string_view prefix,
                                 const std::vector<StoredTrigger>& expected);

// A LIKE pattern for the names that start with `prefix`, its '_' and '%' taken literally (a
// backslash their escape).
std::string literal_like_prefix(std::string_view prefix);

// The names of the file's triggers named with `prefix` (matched literally), whoever made them.
Result<std::vector<std::string>> stored_trigger_names(Connection& conn, std::string_view prefix);

// The columns named in `columns` with commas between ("entry_number, external_ref"), in their
// order, each without the spaces around it; a place between two commas, or after the last,
// names none.
std::vector<std::string_view> listed_columns(std::string_view columns);

// A trigger's condition that any of `columns` (named with commas between) differs between its
// OLD and NEW row, for an update trigger whose work an update leaving them all as they were
// would only repeat.
std::string any_column_changed(std::string_view columns);

// A trigger whose work is rarely due. SQLite makes a trigger program's frame, sized to its whole
// body, every time the trigger fires, before it looks at the WHEN: a large body costs each write
// thousands of instructions even when its condition is false. So the trigger on the table
// (`event`, as "BEFORE INSERT ON t") holds the condition `when` alone and, when it holds, hands
// the values `given` (column = expression over the row written, NEW or OLD) as one row to a table
// of its own, `<name>_due`, and takes the row out again; the trigger `<name>` on that table's
// inserts does `body`, where NEW names the row handed on. The table's columns have no type, so
// each value arrives as the row's trigger saw it. A table rather than a view: a view without its
// INSTEAD OF trigger (dropped behind this program's back) would refuse every write to the table
// watched, where here the work alone is not done, as when a trigger of one piece is dropped, and
// the opening finds the trigger missing and makes the kept table again.
struct GivenValue {
  std::string_view column;
  std::string value;
};
struct GatedTrigger {
  std::string tables;  // CREATE TABLE IF NOT EXISTS …, made with the kept table's own, before the triggers
  std::vector<std::string> table_names;
  std::vector<StoredTrigger> triggers;
  // Another's tables and triggers after these, for a kept table that gates several.
  void append(GatedTrigger other) {
    tables += other.tables;
    for (auto& n : other.table_names) table_names.push_back(std::move(n));
    for (auto& t : other.triggers) triggers.push_back(std::move(t));
  }
};
GatedTrigger gated_trigger(std::string_view name, std::string_view event, std::string_view when,
                           const std::vector<GivenValue>& given, std::string_view body);

}  // namespace velquorn::db
