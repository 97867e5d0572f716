#pragma once
// The ordered schema steps and the runner that applies them. A file's schema version
// (PRAGMA user_version) is the number of steps applied to it.
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"

struct sqlite3;

namespace velquorn::db {

class Connection;

struct MigrationStep {
  std::string_view sql;
  // Runs inside the migration transaction right after the step's SQL (a backfill).
  Status (*after)(Connection& conn) = nullptr;
};

// The company schema: every step, in order.
std::span<const MigrationStep> schema_steps();
// The program's schema version: the number of steps.
int schema_version();

// Brings the connection's schema up to steps.size() in one transaction. On failure nothing of
// this run stays, and the message says which step failed and why.
Status apply_migrations(Connection& conn, std::span<const MigrationStep> steps);

}  // namespace velquorn::db
