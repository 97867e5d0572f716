#pragma once
// The automatic backups of the open company: the schedule kept in the `backup_schedule` row,
// whether a backup is due, one run (copy, check, prune, record the outcome) and saving the
// schedule after a test that the folder takes a new file.
//
// Scheduled backup files are named "{prefix}-{tag}_{stamp}.db": the prefix from the company's
// name, the tag the first eight characters of the company's folder name (so two companies of
// the same name backing up into one folder never prune each other's files), and the local time,
// with "_02" to "_99" after it for the later runs of one second.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/error.h"
#include "common/json.h"
#include "services/backup/backup_files.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::backup {

using models::BackupSchedule;

// 604800 for "weekly", 86400 for any other text.
std::int64_t backup_interval_seconds(const std::string& frequency);
// Due when enabled and the last backup is absent, unreadable, or at least the interval less an
// hour before `now`.
bool is_backup_due(const BackupSchedule& schedule, clock::TimePoint now);

// The first characters of the company's name kept as ASCII letters and digits joined by "-", at
// most 40; "Velquorn" when nothing is left.
std::string backup_file_prefix(db::Database& db);
// The text before the stamp of this company's scheduled backup names: "{prefix}-{tag}_".
std::string scheduled_name_start(db::Database& db);
// The folder the next run uses: the stored folder when it holds more than blanks, else "Backups"
// beside the database file; none for a database without a file.
std::optional<std::filesystem::path> effective_backup_folder(db::Database& db,
                                                             const BackupSchedule& schedule);

Result<BackupSchedule> load_backup_schedule(db::Database& db);
// One run at `started` (UTC), recorded in the schedule row: a backup made sets the last backup's
// time and path and clears the error; a failure records only its error, never counting as the
// last backup. A second run in the same second names its file after the first's ("_02" on).
Result<BackupRunResult> run_scheduled_backup(db::Database& db, const BackupSchedule& schedule,
                                             clock::TimePoint started);
// A run when one is due (none when not).
Result<std::optional<BackupRunResult>> run_scheduled_backup_if_due(db::Database& db);
// A run whether or not the schedule is on or due.
Result<BackupRunResult> run_scheduled_backup_now(db::Database& db);

// The schedule as the page sent it, checked and stored; the schedule as stored afterwards.
Result<BackupSchedule> save_backup_schedule(db::Database& db, BackupSchedule schedule);

}  // namespace velquorn::backup
