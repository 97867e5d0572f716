#include "services/backup/restore_service.h"

#include <sys/stat.h>

#include <system_error>

#include <fmt/format.h>

#include "common/file_io.h"
#include "db/migrator.h"
#include "models/json_io.h"
#include "services/backup/backup_files.h"
#include "services/backup/books_file_check.h"

namespace velquorn::backup {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUntouched = "restore was cancelled and your current data is untouched.";

// Where the chosen file is copied to be checked, beside the open database; renamed to the staged
// file once it passes, so a staged file is always a whole one that passed.
constexpr std::string_view kStagingSuffix = "restore-staging";

bool same_file(const struct stat& a, const fs::path& other) {
  struct stat b {};
  return ::stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when `path` lies in a folder inside `folder` (not in `folder` itself), links resolved.
bool in_folder_below(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  const fs::path file = fs::weakly_canonical(path, ec);
  if (ec) return false;
  const fs::path place = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  const fs::path rel = file.lexically_relative(place);
  if (rel.empty() || *rel.begin() == "..") return false;
  return std::distance(rel.begin(), rel.end()) >= 2;
}

// Why the file may not be restored from, by where it lies, or none. The books of a company are
// written through their log: a copy of the database file alone misses the latest changes, and
// another company's files belong to that company. The backup folders inside the open company's
// folder hold files the program made whole, so they may be restored from.
std::optional<std::string> refused_place(const fs::path& chosen, const fs::path& books) {
  constexpr std::string_view kOwn =
      "That file is part of Velquorn's own data (the open books, their log, or another company's "
      "files), so a copy of it would miss its latest changes. Pick a backup made by Create Backup or "
      "by the automatic backups; {}";
  struct stat st {};
  if (::stat(chosen.c_str(), &st) == 0) {
    for (const char* beside : {"", "-wal", "-shm", "-journal", ".restore-staged", ".pre-restore",
                               ".pre-restore-wal"}) {
      if (same_file(st, fs::path(books.native() + beside))) return fmt::format(kOwn, kUntouched);
    }
  }
  const fs::path company = books.parent_path();
  if (!in_folder_below(chosen, company)) {
    std::error_code ec;
    const bool beside_books =
        fs::weakly_canonical(chosen, ec).parent_path() == fs::weakly_canonical(company, ec) && !ec;
    if (beside_books || file_io::lands_on_own_data(chosen)) return fmt::format(kOwn, kUntouched);
  }
  std::error_code ec;
  const auto log_size = fs::file_size(fs::path(chosen.native() + "-wal"), ec);
  if (!ec && log_size > 0)
    return fmt::format(
        "This file has changes still in the \"-wal\" file beside it, so a copy of it alone would "
        "miss them. Close the program that has it open, or pick a backup made by Create Backup; {}",
        kUntouched);
  return std::nullopt;
}

// SQLite takes an empty file for an empty database, which would then be answered as a database
// of someone else's; and a file the system calls regular but that holds nothing to read (one of
// /proc's) is no backup either.
bool is_empty_file(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return !ec && size == 0;
}

std::string empty_file_text() {
  return fmt::format(
      "This file is empty, so it holds no books to restore. Pick a .db backup created by Create "
      "Backup; {}",
      kUntouched);
}

std::string refusal_text(const BooksFileRefusal& r) {
  switch (r.fault) {
    case BooksFileFault::cannot_open:
      return fmt::format("This file could not be opened ({}); {}", r.detail, kUntouched);
    case BooksFileFault::not_a_database:
      return "This file is not a database — it may be a JSON or CSV export, or an incomplete copy. "
             "Pick a .db backup created by Create Backup. Restore was cancelled and your current "
             "data is untouched.";
    case BooksFileFault::not_books:
      return "Not a Velquorn backup: the file is a database, but not one of ours (no "
             "company_settings table). Check you picked a .db backup rather than an export.";
    case BooksFileFault::unreadable:
      return fmt::format("This file could not be read as a backup ({}); {}", r.detail, kUntouched);
    case BooksFileFault::newer_version:
      return fmt::format(
          "This backup was made by a newer version of Velquorn (its books are at version {}, this "
          "program reads up to {}). Update Velquorn first; {}",
          r.version, db::schema_version(), kUntouched);
    case BooksFileFault::invalid_version:
      return fmt::format(
          "This file's version number ({}) is not one Velquorn ever writes, so it is not a backup "
          "of ours; {}",
          r.version, kUntouched);
    case BooksFileFault::damaged:
      return "This backup file is itself damaged, so restoring it would restore the damage. Restore "
             "was cancelled and your current data is untouched. If this is the only copy of these "
             "books, don't delete it — contact support.";
    case BooksFileFault::check_failed:
      return fmt::format("This backup could not be verified (Integrity check failed: {}); {}", r.detail,
                         kUntouched);
    case BooksFileFault::foreign_object:
      return fmt::format(
          "This backup holds the {} that Velquorn does not make, which would run or be read in place "
          "of the books' own; {}",
          r.detail, kUntouched);
    case BooksFileFault::missing_table:
      return fmt::format(
          "This file lacks the table {} that every Velquorn company has, so it is not a whole "
          "backup; {}",
          r.detail, kUntouched);
    case BooksFileFault::broken_links:
      return fmt::format(
          "This backup's rows in {} name rows that are not in it (SQLite's foreign key check), so "
          "it is not a whole backup; {}",
          r.detail, kUntouched);
    case BooksFileFault::unsound_books:
      return fmt::format("This backup's figures do not hold together, so it would restore books that are "
                         "wrong. {} Restore was cancelled and your current data is untouched.",
                         r.detail);
    case BooksFileFault::non_finite:
      return fmt::format(
          "This backup holds an infinite number in {}, which no amount in the books can be; {}",
          r.detail, kUntouched);
  }
  return fmt::format("This file could not be read as a backup; {}", kUntouched);
}

}  // namespace

Status check_restore_candidate(const fs::path& backup) {
  std::error_code ec;
  (void)fs::status(backup, ec);
  if (ec) return plain("Backup file not found");
  if (is_empty_file(backup)) return plain(empty_file_text());
  if (auto refusal = check_books_file(backup)) return plain(refusal_text(*refusal));
  return {};
}

Result<StagedRestore> restore_database_backup(db::Database& db, const std::string& backup_path) {
  const fs::path backup(backup_path);
  std::error_code ec;
  const auto kind = fs::status(backup, ec).type();
  if (ec || backup_path.empty() || backup_path.find('\0') != std::string::npos)
    return plain("Backup file not found");
  auto file = database_file(db);
  if (!file) return plain(fmt::format("Failed to get database path: {}", file.error().message));
  if (!*file) return plain("Failed to get database path: the company has no database file");
  const fs::path books = **file;
  if (auto refused = refused_place(backup, books)) return plain(*refused);
  if (kind != fs::file_type::regular)
    return plain(fmt::format("This file could not be opened (it is not a regular file); {}", kUntouched));
  if (is_empty_file(backup)) return plain(empty_file_text());

  // The checks run on a copy of the program's own, so what passed them is what is staged, whatever
  // happens to the chosen file meanwhile.
  const fs::path staging = sibling_file_path(books, kStagingSuffix);
  remove_with_companions(staging);
  fs::copy_file(backup, staging, fs::copy_options::overwrite_existing, ec);
  // The copy takes the chosen file's permissions: one kept read-only would become books the
  // company could not write.
  if (!ec) fs::permissions(staging, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
  if (ec) {
    remove_with_companions(staging);
    return plain(fmt::format("Could not stage the backup for restore: {}", file_io::os_error_text(ec.value())));
  }
  // A backup an earlier build wrote holds that build's derived objects, which the opening makes
  // again; the check knows only this build's.
  forget_older_derived_objects(staging);
  if (auto checked = check_restore_candidate(staging); !checked) {
    remove_with_companions(staging);
    return fail(std::move(checked.error()));
  }
  const fs::path staged = sibling_file_path(books, "restore-staged");
  fs::rename(staging, staged, ec);
  if (ec) {
    remove_with_companions(staging);
    return plain(fmt::format("Could not stage the backup for restore: {}", file_io::os_error_text(ec.value())));
  }
  return StagedRestore{staged.string(), sibling_file_path(books, "pre-restore").string()};
}

void remove_unfinished_restore(const fs::path& company_dir) {
  remove_with_companions(sibling_file_path(company_dir / "accounting.db", kStagingSuffix));
}

}  // namespace velquorn::backup
