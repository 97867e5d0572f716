#include "db/migrations/fresh_schema.h"

#include <fmt/format.h>

#include "db/database.h"
#include "db/one_row.h"

namespace velquorn::db {

namespace {
#include "db/migrations/fresh_schema_script.inc"
}  // namespace

int fresh_schema_version() { return kFreshSchemaVersion; }

std::string_view fresh_schema_script() { return kFreshSchemaScript; }

Result<bool> is_new_file(Connection& conn) {
  auto version = query_int64(conn, "PRAGMA user_version");
  if (!version) return fail(version.error());
  if (version->value_or(0) != 0) return false;
  auto any = query_int64(conn, "SELECT count(*) FROM sqlite_master");
  if (!any) return fail(any.error());
  return any->value_or(0) == 0;
}

Status create_fresh_schema(Connection& conn) {
  auto tx = Transaction::begin(conn, "BEGIN IMMEDIATE");
  if (!tx) return fail(tx.error());
  // The rows go in table by table, not in the order the steps added them; their references are
  // checked once all are in.
  if (auto r = conn.exec("PRAGMA defer_foreign_keys = ON"); !r) return r;
  if (auto r = conn.exec(kFreshSchemaScript); !r) return r;
  if (auto r = conn.exec(fmt::format("PRAGMA user_version = {}", kFreshSchemaVersion)); !r)
    return r;
  return tx->commit();
}

}  // namespace velquorn::db
