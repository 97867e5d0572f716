#pragma once
// The backup files of a company: copying the open database into a new file, checking a file on a
// connection of its own, the files beside the database that a restore uses, and listing and
// pruning backups in a folder.
//
// Texts of these failures are plain sentences for the user (AppError::other), with SQLite's or
// the system's own text inside where it says what went wrong.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/error.h"
#include "common/json.h"
#include "models/backup/backup.h"

struct sqlite3;

namespace velquorn::db {
class Database;
}

namespace velquorn::backup {

// A failure told to the user as a plain sentence.
inline std::unexpected<AppError> plain(std::string text) { return fail(AppError::other(std::move(text))); }

// Beside the company's database file: a restore chosen in this run, applied at the next start,
// and the database file it replaced.
inline constexpr const char* kStagedRestoreFile = "accounting.db.restore-staged";
inline constexpr const char* kSetAsideFile = "accounting.db.pre-restore";

using models::BackupInfo;
using models::BackupRunResult;

// The file in the same folder named after `path`'s file name, a dot and `suffix`
// ("accounting.db" stands in for a path without a file name).
std::filesystem::path sibling_file_path(const std::filesystem::path& path, std::string_view suffix);

// The path of the open database's main file, as SQLite reports it; none for a temporary or
// in-memory database.
Result<std::optional<std::filesystem::path>> database_file(db::Database& db);

// Copies the open database into `target` (a new file) with the lock held for the copy. The path
// is bound, never pasted into the statement. "Backup failed: {}" on failure.
Status vacuum_into(db::Database& db, const std::filesystem::path& target);

// Runs SQLite's integrity check on the file on a connection of its own, opened without creating:
// true when the first line reads "ok". A missing file is an error, never an empty database.
Result<bool> verify_database_file(const std::filesystem::path& file);

// The folder of the company folder that verified backups go to.
inline constexpr const char* kVerifiedBackupsFolder = "backups";

// Whether the file is a whole backup: an SQLite file as long as its header says, that opens and
// holds the company_settings table. A copy cut short by a crash, an empty file or another
// program's database is none. Reads the header and the schema, not every page.
bool is_whole_backup(const std::filesystem::path& file);

// Copies the open database into `target` the way every backup is made, so a crash at any moment
// leaves either no file of that name or a whole, checked one: the copy is written under a
// temporary name beside it (see remove_unfinished_backups), checked on a connection of its own,
// flushed to the disk, and given the target's name only while that name is free. On any failure
// the temporary file goes and the target is untouched. Each call writes a temporary file of its
// own, so two backups aiming at one name at once never spoil each other's copy. Failures:
// "Backup failed: {}" (the copy), kNameTakenText, "Failed to open backup for verification: {}"
// or "Integrity check failed: {}" (the check could not run), the damaged-books sentence below
// when the open database is damaged, and "The backup failed its integrity check and was
// discarded." otherwise.
Status write_checked_backup(db::Database& db, const std::filesystem::path& target);

// The temporary name a whole file is written under before it takes `target`'s name, beside it:
// ".velquorn-backup-{target's name}.{process}-{call}.part", a new one for each call.
std::filesystem::path unfinished_path(const std::filesystem::path& target);

// Gives the whole file `part` the name `target`, only while that name is free, after flushing it
// to the disk (and the folder after): 0, EEXIST when the name is taken, or the system's error
// number. `part` is left where it was on a failure.
int put_whole_in_place(const std::filesystem::path& part, const std::filesystem::path& target);

// Deletes the temporary files of backups into `folder` that a crash stopped; only those of
// targets whose names begin with `name_start`.
void remove_unfinished_backups(const std::filesystem::path& folder, std::string_view name_start = {});

// Said when write_checked_backup finds its target's name taken.
inline constexpr std::string_view kNameTakenText = "Backup failed: output file already exists";

// Said when a copy of the open books fails because they are damaged.
inline constexpr std::string_view kDamagedBooksText =
    "The company file is damaged, so no sound backup can be made of it as it is. Run the full "
    "health check, then Rebuild to save every row that can still be read.";

// Whole verified backups ("accounting_backup_*.db", see is_whole_backup) in `folder`, most
// recently written first; empty when the folder does not exist, the system's text when it cannot
// be listed.
Result<std::vector<BackupInfo>> list_verified_backups(const std::filesystem::path& folder);
// Deletes all but the `keep` most recent whole verified backups; the number deleted. A file that
// is no whole backup is neither counted nor deleted.
Result<std::uint32_t> prune_verified_backups(const std::filesystem::path& folder, std::uint64_t keep);

// Whole backups in `folder` whose names begin with `name_start` and end with ".db", as
// case-sensitive bytes. Sorted by path, greatest first. An unreadable folder gives none.
std::vector<BackupInfo> list_backups_named(const std::filesystem::path& folder,
                                           std::string_view name_start);

// A copy of the open company into the "backups" folder of the company folder, named
// "accounting_backup_{local time}.db", made by write_checked_backup, then the folder trimmed to
// its ten newest.
Result<BackupRunResult> create_verified_backup(db::Database& db,
                                               const std::filesystem::path& company_dir);

// SQLite's integrity check on the open database: whether its first line reads "ok".
Result<bool> check_database_integrity(db::Database& db);

// Deletes the file and the companions SQLite may have left beside it ("-wal", "-shm",
// "-journal"); what is not there is passed over.
void remove_with_companions(const std::filesystem::path& file);

// The file's size, 0 when it cannot be read.
std::uint64_t size_or_zero(const std::filesystem::path& file);

}  // namespace velquorn::backup
