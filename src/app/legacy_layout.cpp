#include "app/legacy_layout.h"

#include <sqlite3.h>

#include <array>
#include <string_view>

#include "common/text.h"
#include "db/outside_statement.h"
#include "services/company/company_registry_service.h"

namespace velquorn::app {

namespace fs = std::filesystem;

namespace {

// In this order: the database first, so that a failure later still leaves the books together.
constexpr std::array<std::string_view, 6> kLegacyItems = {
    "accounting.db", "accounting.db-wal", "accounting.db-shm", "attachments", "receipts", "backups"};

// The tables whose `file_path` holds the full path of a stored file. Fixed: the names are pasted
// into SQL text.
constexpr std::array<std::string_view, 2> kPathTables = {"attachments", "receipts"};

bool legacy_entry_exists(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// Points stored paths under the data root's folders at the company folder's. Failures are
// ignored: the move stands, and unrewritten paths still name the old folders.
void rewrite_stored_paths(const fs::path& data_root, const fs::path& company_dir) {
  const fs::path db_file = company_dir / "accounting.db";
  if (!legacy_entry_exists(db_file)) return;
  sqlite3* db = nullptr;
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(db_file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return;
  }
  sqlite3_busy_timeout(db, 5000);
  for (std::string_view table : kPathTables) {
    bool present = false;
    const db::OutsideValue name[] = {table};
    (void)db::run_outside(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1", name,
                          [&](const db::OutsideRow&) { present = true; });
    if (!present) continue;

    const std::string old_prefix = path_text_lossy(data_root / fs::path(table));
    const std::string new_prefix = path_text_lossy(company_dir / fs::path(table));
    const std::string sql =
        "UPDATE " + std::string(table) + " SET file_path = REPLACE(file_path, ?1, ?2)";
    const db::OutsideValue prefixes[] = {std::string_view(old_prefix), std::string_view(new_prefix)};
    (void)db::run_outside(db, sql, prefixes);
  }
  sqlite3_close_v2(db);
}

}  // namespace

std::string path_text_lossy(const fs::path& path) { return unicode::repair_utf8(path.native()); }

std::error_code copy_dir_recursive(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return ec;
  fs::directory_iterator it(source, ec);
  if (ec) return ec;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return ec;
    const fs::directory_entry& entry = *it;
    const fs::path target = destination / entry.path().filename();
    const fs::file_status status = entry.symlink_status(ec);
    if (ec) return ec;
    if (fs::is_directory(status)) {
      if (auto err = copy_dir_recursive(entry.path(), target)) return err;
    } else if (fs::is_symlink(status)) {
      // Copied as a link: following it could copy a whole other tree or loop for ever.
      fs::copy_symlink(entry.path(), target, ec);
      if (ec) return ec;
    } else {
      fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing, ec);
      if (ec) return ec;
    }
  }
  return ec;
}

std::error_code move_into_dir(const fs::path& source, const fs::path& target_dir) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(source, ec);
  if (ec || status.type() == fs::file_type::not_found) return {};
  if (!source.has_filename()) return {};
  const fs::path destination = target_dir / source.filename();

  fs::rename(source, destination, ec);
  if (!ec) return {};

  // The rename could not do it in one step; copy, and remove the source only once the copy is
  // complete.
  ec.clear();
  if (fs::is_directory(status)) {
    if (auto err = copy_dir_recursive(source, destination)) return err;
    fs::remove_all(source, ec);
    return ec;
  }
  if (fs::is_symlink(status)) {
    fs::copy_symlink(source, destination, ec);
  } else {
    fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
  }
  if (ec) return ec;
  fs::remove(source, ec);
  return ec;
}

LegacyMoveResult move_legacy_layout(const fs::path& data_root, const fs::path& company_dir) {
  LegacyMoveResult result;
  for (std::string_view item : kLegacyItems) {
    if (auto err = move_into_dir(data_root / fs::path(item), company_dir)) {
      result.error = err;
      return result;
    }
  }
  rewrite_stored_paths(data_root, company_dir);
  result.company_name =
      company_registry_service::read_company_name_from_file(company_dir / "accounting.db");
  return result;
}

}  // namespace velquorn::app
