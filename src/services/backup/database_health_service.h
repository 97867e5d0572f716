#pragma once
// Whether the company file is damaged, repairing damage confined to its indexes, and salvaging a
// damaged file into a new one, table by table, narrowing each unreadable stretch down to the
// rows that cannot be read.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/backup/backup.h"

struct sqlite3;

namespace velquorn::db {
class Database;
}

namespace velquorn::backup {

using models::DamagedTable;
using models::HealthReport;
using models::RebuildReport;

// Runs a check pragma ("PRAGMA quick_check" or "PRAGMA integrity_check") on a connection nobody
// else uses meanwhile; a check that cannot run is reported with SQLite's text as its one message.
HealthReport run_health_check(sqlite3* conn, std::string_view check_sql, std::string_view depth);
// Whether every message is about an index only, so rebuilding the indexes can clear them.
bool only_index_damage(const std::vector<std::string>& messages);

// Both checks read the committed file through a reader beside the company's connection, so the
// company's other commands go on while they run.
HealthReport quick_database_health(db::Database& db);
HealthReport full_database_health(db::Database& db);
// A test's hold on a check: called once on the checking thread after the check has begun reading
// the file. Empty: none.
void set_health_check_hold(std::function<void()> hold);
// REINDEX, then the full check.
Result<HealthReport> repair_database_indexes(db::Database& db);

// Told the name of each stage of a rebuild as it ends, to see where the time goes: "new file"
// (made with the schema and emptied), "copy {table}" for each table, "copy" (the lock released),
// "indexes" (the plain indexes built and the file flushed) and "check".
using RebuildStageEnded = std::function<void(std::string_view stage)>;

// Every row that can still be read, copied into a new file with the program's schema at
// `out_path`; never writes over an existing file and never changes the open database. The file
// is written under a temporary name beside `out_path` (backup_files.h, unfinished_path) and
// takes its name once whole; the company folder notes the temporary file until then.
Result<RebuildReport> rebuild_database(db::Database& db, const std::string& out_path,
                                       const RebuildStageEnded& stage_ended = {});

inline constexpr std::string_view kRebuildTargetTaken =
    "That file already exists. Choose a new name — a rebuild must not write over anything.";

// Where a rebuild under way notes its temporary file, in the company folder.
std::filesystem::path rebuild_note_path(const std::filesystem::path& company_dir);
// At start: removes the temporary file of a rebuild a crash stopped, and its note.
void remove_unfinished_rebuild(const std::filesystem::path& company_dir);

// The limits of the search for the rows of a damaged table.
inline constexpr std::size_t kMostRangeTexts = 200;
inline constexpr std::int64_t kMostRangeAttempts = 20000;

}  // namespace velquorn::backup
