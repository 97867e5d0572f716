/*
 * Brings a database from its stored version up to the length of the step list. That version
 * decides the path: equal returns before a transaction opens, greater or negative is refused,
 * lower runs the missing steps in order. Each step's SQL comes before its data update, which can
 * rely on the new schema.
 */
#include "db/migrator.h"

#include <fmt/format.h>

#include "db/database.h"
#include "db/one_row.h"

namespace velquorn::db {

namespace {
Result<std::int64_t> read_user_version(Connection& conn) {
  return found_or(query_int64(conn, "PRAGMA user_version"),
                  AppError::database("PRAGMA user_version returned no row"));
}
}  // namespace

Status apply_migrations(Connection& conn, std::span<const MigrationStep> steps) {
  const auto target = static_cast<std::int64_t>(steps.size());
  auto version = read_user_version(conn);
  if (!version) return fail(version.error());
  if (*version == target) return {};
  if (*version > target)
    return fail(AppError::database(fmt::format(
        "the database is at schema version {}, newer than this program's {}; it was written by a "
        "newer version of the program",
        *version, target)));
  // A negative version was never written by this program; treat the file as unknown rather
  // than replay every step over whatever it holds.
  if (*version < 0)
    return fail(AppError::database(
        fmt::format("the database reports an invalid schema version {}", *version)));

  auto tx = Transaction::begin(conn, "BEGIN DEFERRED");
  if (!tx) return fail(tx.error());
  // The version doubles as the index of the first missing step: at version 3 of 5, steps[3] and
  // steps[4] run, reported as 4 and 5.
  for (auto i = static_cast<std::size_t>(*version); i < steps.size(); ++i) {
    const MigrationStep& step = steps[i];
    if (auto r = conn.exec(step.sql); !r)
      return fail(AppError::database(
          fmt::format("step {} failed: {}\n{}", i + 1, r.error().message, step.sql)));
    if (step.after) {
      if (auto r = step.after(conn); !r)
        return fail(AppError::database(
            fmt::format("the data update after step {} failed: {}", i + 1, r.error().message)));
    }
  }
  // Set before the commit, so the version and the steps land together.
  if (auto r = conn.exec(fmt::format("PRAGMA user_version = {}", target)); !r) return r;
  return tx->commit();
}

}  // namespace velquorn::db
