#include "db/migrations/schema_history.h"

#include <map>
#include <string_view>

namespace velquorn::db {

namespace {

// At `version`, the row of sqlite_master at `rowid` became this object; an empty type: it went.
struct SchemaChange {
  int version;
  std::int64_t rowid;
  std::string_view type, name, sql;
};

#include "db/migrations/schema_history.inc"

}  // namespace

int recorded_schema_version() { return kRecordedSchemaVersion; }

std::optional<std::vector<RecordedObject>> recorded_schema(std::int64_t version) {
  if (version < 0 || version > kRecordedSchemaVersion) return std::nullopt;
  // By rowid, as a scan of sqlite_master meets its rows.
  std::map<std::int64_t, const SchemaChange*> rows;
  for (const auto& change : kSchemaChanges) {
    if (change.version > version) break;
    if (change.type.empty())
      rows.erase(change.rowid);
    else
      rows[change.rowid] = &change;
  }
  std::vector<RecordedObject> out;
  out.reserve(rows.size());
  for (const auto& [rowid, change] : rows)
    out.push_back({std::string(change->type), std::string(change->name), std::string(change->sql)});
  return out;
}

}  // namespace velquorn::db
