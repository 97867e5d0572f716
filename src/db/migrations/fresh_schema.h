#pragma once
// A new company file is made from one script instead of replaying every schema step: the steps
// rewrite tables that are empty on a new file, and SQLite reads the whole schema again after
// each of those changes, which made a new file cost most of a second. The script is the schema
// and first rows the steps leave, written out by the database tests (which also check that it
// builds exactly what the steps build); a file it made is at its version and takes any later
// steps as an older file does.
#include <string_view>

#include "common/error.h"

namespace velquorn::db {

class Connection;

// The schema version the script brings a new file to.
int fresh_schema_version();
// The script: every table, its first rows, then the indexes, triggers and views, and the
// AUTOINCREMENT counters. Rows stamped by the clock when the steps ran are stamped by it again.
std::string_view fresh_schema_script();

// True when the connection's file has no schema yet (version 0, nothing in sqlite_master).
Result<bool> is_new_file(Connection& conn);
// Runs the script and sets the version, in one transaction: on failure the file stays new.
Status create_fresh_schema(Connection& conn);

}  // namespace velquorn::db
