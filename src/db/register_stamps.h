#pragma once
// The schema version at which the register's payee rows' triggers were last found exactly as
// this program makes them, kept in the file so that an opening of a settled file checks them in
// one statement instead of reading every trigger's text again: any change to a trigger, by any
// writer, moves the schema version away from the one stamped. Beside the payees' stamp, where
// their rows' build in steps has got to (db/register_payees.h). (The month marks, a log of the
// kept-table engine, are checked by their triggers' text; a 'marks' row an earlier program left
// is read by nothing.)
//
// Derived data, like the structures it stamps: made at the opening, not by a schema step. Stamps
// copied with the rows into another file (a rebuild) could meet its version by chance, so a
// reader of a stamp checks beside it what such a file would lack.
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/error.h"

namespace velquorn::db {

class Connection;

inline constexpr std::string_view kCreateRegisterStamps =
    "CREATE TABLE IF NOT EXISTS main.perf_register_stamps (name TEXT PRIMARY KEY, schema INTEGER NOT NULL, "
    "next_line INTEGER) WITHOUT ROWID";

// Whether the file has the table of stamps, asked of the schema SQLite holds, without a statement
// whose failure would be logged as a fault: a file from before the stamps lacks it by design.
bool register_stamps_there(Connection& conn);

// Whether `name` was stamped at the file's schema version as it is now. False where there is no
// stamp or no table of them (the caller then checks the long way).
bool register_stamp_holds(Connection& conn, std::string_view name);

// The file's schema version as the caller's transaction sees it.
Result<std::int64_t> register_schema_now(Connection& conn);

// Stamps `name` at the schema version the caller's write transaction sees now (the table made
// first where it is missing), keeping its build's place. The other stamps that held at
// `before`, the version before the caller's transaction changed `name`'s structures alone, hold
// still and are moved with it. Fails where the file cannot be written.
Status stamp_register(Connection& conn, std::string_view name, std::optional<std::int64_t> before = std::nullopt);

}  // namespace velquorn::db
