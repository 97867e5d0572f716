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

// One backup file as a folder listing shows it.
struct BackupInfo {
  std::string path;
  std::uint64_t size_bytes = 0;
  std::string created_at;  // last written, RFC 3339 in UTC; empty when unknown
  friend bool operator==(const BackupInfo&, const BackupInfo&) = default;
};
void to_json(json& j, const BackupInfo& b);
void from_json(const json& j, BackupInfo& b);

// The reply of every backup that is made.
struct BackupRunResult {
  std::string path;
  std::uint64_t size_bytes = 0;
  bool integrity_ok = false;
  std::string timestamp;  // when the backup was finished, RFC 3339 in UTC
};
void to_json(json& j, const BackupRunResult& r);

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

// Verified backups ("accounting_backup_*.db") in `folder`, most recently written first; empty
// when the folder does not exist, the system's text when it cannot be listed.
Result<std::vector<BackupInfo>> list_verified_backups(const std::filesystem::path& folder);
// Deletes all but the `keep` most recent verified backups; the number deleted.
Result<std::uint32_t> prune_verified_backups(const std::filesystem::path& folder, std::uint64_t keep);

// Files in `folder` whose names begin with `name_start` and end with ".db", as case-sensitive
// bytes; folders are not told apart. Sorted by path, greatest first. An unreadable folder gives
// none.
std::vector<BackupInfo> list_backups_named(const std::filesystem::path& folder,
                                           std::string_view name_start);

// A copy of the open company into the "backups" folder of the company folder, named
// "accounting_backup_{local time}.db", checked, then the folder trimmed to its ten newest.
Result<BackupRunResult> create_verified_backup(db::Database& db,
                                               const std::filesystem::path& company_dir);

// SQLite's integrity check on the open database: whether its first line reads "ok".
Result<bool> check_database_integrity(db::Database& db);

// The file's size, 0 when it cannot be read.
std::uint64_t size_or_zero(const std::filesystem::path& file);

}  // namespace velquorn::backup
