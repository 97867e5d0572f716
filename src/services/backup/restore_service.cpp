#include "services/backup/restore_service.h"

#include <sqlite3.h>

#include <system_error>

#include <fmt/format.h>

#include "common/file_io.h"
#include "db/migrator.h"
#include "services/backup/backup_files.h"
#include "services/backup/sqlite_steps.h"

namespace velquorn::backup {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUntouched = "restore was cancelled and your current data is untouched.";

}  // namespace

Status check_restore_candidate(const fs::path& backup) {
  std::error_code ec;
  (void)fs::status(backup, ec);
  if (ec) return plain("Backup file not found");

  OwnConnection conn;
  if (auto f = open_own(backup, /*create=*/false, conn))
    return plain(fmt::format("This file could not be opened ({}); {}", f->message, kUntouched));
  Rows rows;
  auto f = run(conn.handle,
               "SELECT name FROM sqlite_master WHERE type='table' AND name='company_settings' LIMIT 1",
               &rows);
  if (f && (f->code & 0xff) == SQLITE_NOTADB)
    return plain(
        "This file is not a database — it may be a JSON or CSV export, or an incomplete copy. Pick "
        "a .db backup created by Create Backup. Restore was cancelled and your current data is "
        "untouched.");
  if (!f && rows.first_column.empty())
    return plain(
        "Not an Velquorn backup: the file is a database, but not one of ours (no company_settings "
        "table). Check you picked a .db backup rather than an export.");
  if (f && (f->code & 0xff) == SQLITE_CORRUPT)
    return plain(
        "This backup file is itself damaged, so restoring it would restore the damage. Restore was "
        "cancelled and your current data is untouched. If this is the only copy of these books, "
        "don't delete it — contact support.");
  if (f)
    return plain(fmt::format("This file could not be read as a backup ({}); {}", f->message, kUntouched));

  // A file from a newer version would be swapped in at the next start and then refuse to open.
  Rows version;
  if (auto vf = run(conn.handle, "PRAGMA user_version", &version))
    return plain(fmt::format("This file could not be read as a backup ({}); {}", vf->message, kUntouched));
  long long schema = 0;
  if (!version.first_column.empty() && version.first_column.front())
    schema = std::stoll(*version.first_column.front());
  if (schema > db::schema_version())
    return plain(fmt::format(
        "This backup was made by a newer version of Velquorn (its books are at version {}, this "
        "program reads up to {}). Update Velquorn first; {}",
        schema, db::schema_version(), kUntouched));
  if (schema < 0)
    return plain(fmt::format(
        "This file's version number ({}) is not one Velquorn ever writes, so it is not a backup "
        "of ours; {}",
        schema, kUntouched));

  auto verified = verify_database_file(backup);
  if (!verified)
    return plain(fmt::format("This backup could not be verified ({}); {}", verified.error().message,
                             kUntouched));
  if (!*verified)
    return plain(
        "This backup failed integrity verification (SQLite reported corruption); restore was "
        "cancelled and your current data is untouched.");
  return {};
}

Status restore_database_backup(db::Database& db, const std::string& backup_path) {
  const fs::path backup(backup_path);
  if (auto checked = check_restore_candidate(backup); !checked) return checked;
  auto file = database_file(db);
  if (!file) return plain(fmt::format("Failed to get database path: {}", file.error().message));
  if (!*file) return plain("Failed to get database path: the company has no database file");
  const fs::path staged = sibling_file_path(**file, "restore-staged");
  std::error_code ec;
  fs::copy_file(backup, staged, fs::copy_options::overwrite_existing, ec);
  if (ec)
    return plain(fmt::format("Could not stage the backup for restore: {}",
                             file_io::os_error_text(ec.value())));
  return {};
}

}  // namespace velquorn::backup
