#pragma once
// The schema every version of the steps leaves, known without running them. Checking a file
// from outside against the schema of its own version once meant replaying that many steps into
// an empty database, and the steps rewrite tables, after which SQLite reads the whole schema
// again: seconds for an old version. The history is the rows of sqlite_master each step changes,
// written out by the database tests from the steps themselves (which also check, version by
// version, that it gives back what the steps build).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquorn::db {

// One row of sqlite_master as a step left it.
struct RecordedObject {
  std::string type, name, sql;
};

// The last version the history holds.
int recorded_schema_version();

// The objects the first `version` steps leave on a new file, in the order SQLite lists them
// (its own sqlite_ rows left out); none for a version beyond the history or below zero.
std::optional<std::vector<RecordedObject>> recorded_schema(std::int64_t version);

}  // namespace velquorn::db
