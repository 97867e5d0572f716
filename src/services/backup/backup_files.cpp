#include "services/backup/backup_files.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "common/file_io.h"
#include "common/utc_time.h"
#include "db/database.h"
#include "models/json_io.h"
#include "services/backup/sqlite_steps.h"

namespace velquorn::backup {

namespace fs = std::filesystem;

namespace {

// The path as text, with what cannot be shown replaced (U+FFFD) rather than refused.
std::string path_text(const fs::path& p) { return p.string(); }

std::string written_at(const fs::directory_entry& entry) {
  std::error_code ec;
  const auto when = entry.last_write_time(ec);
  if (ec) return {};
  return clock::rfc3339_utc(
      std::chrono::time_point_cast<clock::TimePoint::duration>(std::chrono::file_clock::to_sys(when)));
}

BackupInfo info_of(const fs::directory_entry& entry) {
  std::error_code ec;
  BackupInfo info;
  info.path = path_text(entry.path());
  const auto size = entry.file_size(ec);
  info.size_bytes = ec ? 0 : size;
  info.created_at = written_at(entry);
  return info;
}

// The entries of `folder` whose names pass `keep`; an entry that cannot be read is passed over.
template <class Keep>
Result<std::vector<BackupInfo>> entries_named(const fs::path& folder, const Keep& keep) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return plain(file_io::os_error_text(ec.value()));
  std::vector<BackupInfo> out;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (keep(name)) out.push_back(info_of(*it));
  }
  return out;
}

constexpr std::string_view kVerifiedStart = "accounting_backup_";

}  // namespace

void to_json(json& nlohmann_json_j, const BackupInfo& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(path, size_bytes, created_at)
}

void from_json(const json& j, BackupInfo& b) {
  b.path = j.at("path").get<std::string>();
  b.size_bytes = j.at("size_bytes").get<std::uint64_t>();
  b.created_at = j.at("created_at").get<std::string>();
}

void to_json(json& nlohmann_json_j, const BackupRunResult& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(path, size_bytes, integrity_ok, timestamp)
}

fs::path sibling_file_path(const fs::path& path, std::string_view suffix) {
  fs::path name = path.filename();
  if (name.empty()) name = "accounting.db";
  return path.parent_path() / (name.string() + "." + std::string(suffix));
}

Result<std::optional<fs::path>> database_file(db::Database& db) {
  auto conn = db.lock();
  Rows rows;
  // The third column of the first row names the main database's file.
  if (auto f = run(conn.raw(), "SELECT file FROM pragma_database_list WHERE seq = 0", &rows))
    return plain(f->message);
  if (rows.first_column.empty() || !rows.first_column.front() || rows.first_column.front()->empty())
    return std::optional<fs::path>{};
  return std::optional<fs::path>{fs::path(*rows.first_column.front())};
}

Status vacuum_into(db::Database& db, const fs::path& target) {
  auto conn = db.lock();
  if (auto f = run(conn.raw(), "VACUUM INTO ?1", nullptr, {path_text(target)}))
    return plain(fmt::format("Backup failed: {}", f->message));
  return {};
}

Result<bool> verify_database_file(const fs::path& file) {
  OwnConnection conn;
  if (auto f = open_own(file, /*create=*/false, conn))
    return plain(fmt::format("Failed to open backup for verification: {}", f->message));
  Rows rows;
  if (auto f = run(conn.handle, "PRAGMA integrity_check", &rows))
    return plain(fmt::format("Integrity check failed: {}", f->message));
  if (rows.first_column.empty())
    return plain("Integrity check failed: the check returned no result");
  return rows.first_column.front() == std::optional<std::string>("ok");
}

std::vector<BackupInfo> list_backups_named(const fs::path& folder, std::string_view name_start) {
  auto found = entries_named(folder, [&](const std::string& name) {
    return name.size() >= name_start.size() + 3 && name.starts_with(name_start) &&
           name.ends_with(".db");
  });
  if (!found) return {};
  std::sort(found->begin(), found->end(),
            [](const BackupInfo& a, const BackupInfo& b) { return a.path > b.path; });
  return std::move(*found);
}

Result<std::vector<BackupInfo>> list_verified_backups(const fs::path& folder) {
  std::error_code ec;
  (void)fs::status(folder, ec);
  if (ec || !fs::exists(folder, ec)) return std::vector<BackupInfo>{};
  auto found = entries_named(folder, [](const std::string& name) {
    return name.starts_with(kVerifiedStart) && name.size() >= kVerifiedStart.size() + 3 &&
           name.ends_with(".db");
  });
  if (!found) return found;
  std::stable_sort(found->begin(), found->end(), [](const BackupInfo& a, const BackupInfo& b) {
    return a.created_at > b.created_at;
  });
  return found;
}

Result<std::uint32_t> prune_verified_backups(const fs::path& folder, std::uint64_t keep) {
  auto listed = list_verified_backups(folder);
  if (!listed) return fail(std::move(listed.error()));
  std::uint32_t deleted = 0;
  for (std::size_t i = keep < listed->size() ? keep : listed->size(); i < listed->size(); ++i) {
    std::error_code ec;
    if (fs::remove((*listed)[i].path, ec) && !ec) ++deleted;
  }
  return deleted;
}

std::uint64_t size_or_zero(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return ec ? 0 : size;
}

Result<BackupRunResult> create_verified_backup(db::Database& db, const fs::path& company_dir) {
  const fs::path folder = company_dir / "backups";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return plain(fmt::format("Failed to create backup directory: {}", file_io::os_error_text(ec.value())));
  // The stamp is the user's own clock, as every other file name the program makes.
  const auto l = clock::local_time(clock::now());
  const fs::path target =
      folder / fmt::format("accounting_backup_{:04}{:02}{:02}_{:02}{:02}{:02}.db", l.year, l.month,
                           l.day, l.hour, l.minute, l.second);
  if (auto copied = vacuum_into(db, target); !copied) return fail(std::move(copied.error()));
  auto verified = verify_database_file(target);
  if (!verified) return fail(std::move(verified.error()));
  BackupRunResult result{path_text(target), size_or_zero(target), *verified,
                         clock::rfc3339_utc(clock::now())};
  (void)prune_verified_backups(folder, 10);
  return result;
}

Result<bool> check_database_integrity(db::Database& db) {
  auto conn = db.lock();
  Rows rows;
  if (auto f = run(conn.raw(), "PRAGMA integrity_check", &rows))
    return plain(fmt::format("Integrity check failed: {}", f->message));
  if (rows.first_column.empty())
    return plain("Integrity check failed: the check returned no result");
  return rows.first_column.front() == std::optional<std::string>("ok");
}

}  // namespace velquorn::backup
