/*
 * Keeps a schema version per name and compares it with the file's current one inside SQL. A caller
 * about to change structures reads the version first, then hands it back as `before` when
 * stamping.
 */
#include "db/register_stamps.h"

#include <sqlite3.h>

#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"

namespace velquorn::db {

bool register_stamps_there(Connection& conn) {
  // With no column named, SQLite only looks the table up and answers an error code when it is
  // missing.
  return sqlite3_table_column_metadata(conn.raw(), "main", "perf_register_stamps", nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool register_stamp_holds(Connection& conn, std::string_view name) {
  if (!register_stamps_there(conn)) return false;
  auto holds = query_int64(conn,
                           "SELECT EXISTS (SELECT 1 FROM main.perf_register_stamps WHERE name = ?1 AND schema = "
                           "(SELECT schema_version FROM pragma_schema_version))",
                           name);
  // A failed query counts as not stamped.
  return holds && holds->value_or(0) == 1;
}

Result<std::int64_t> register_schema_now(Connection& conn) {
  auto v = query_int64(conn, "PRAGMA schema_version");
  if (!v) return fail(v.error());
  return v->value_or(0);
}

Status stamp_register(Connection& conn, std::string_view name, std::optional<std::int64_t> before) {
  // Made before the version is read: making it moves the version.
  if (auto r = conn.exec(kCreateRegisterStamps); !r) return r;
  // With `before` 7 and the version now 9, rows at 7 move to 9; one at 5 had already lapsed and
  // stays so.
  if (before)
    if (auto r = execute(conn,
                         "UPDATE main.perf_register_stamps SET schema = (SELECT schema_version FROM "
                         "pragma_schema_version) WHERE schema = ?1",
                         *before);
        !r)
      return r;
  // The upsert sets `schema` alone, so an existing row's `next_line` survives.
  return execute(conn,
                 "INSERT INTO main.perf_register_stamps (name, schema) VALUES (?1, (SELECT schema_version FROM "
                 "pragma_schema_version)) ON CONFLICT (name) DO UPDATE SET schema = excluded.schema",
                 name);
}

}  // namespace velquorn::db
