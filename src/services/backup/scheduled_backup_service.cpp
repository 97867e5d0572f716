#include "services/backup/scheduled_backup_service.h"

#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "common/file_io.h"
#include "common/text.h"
#include "common/utc_time.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "models/json_io.h"
#include "services/company/company_registry_service.h"

namespace velquorn::backup {

namespace fs = std::filesystem;

namespace {

bool is_ascii_alnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Every byte that is no ASCII letter or digit becomes "-" (a character outside ASCII is replaced
// once, not once per byte), then the pieces between "-" are joined by one "-".
std::string letters_and_digits(std::string_view text) {
  std::string dashed;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (is_ascii_alnum(c)) {
      dashed += static_cast<char>(c);
      continue;
    }
    dashed += '-';
    // The continuation bytes of a UTF-8 character belong to the one already replaced.
    while (c >= 0xC0 && i + 1 < text.size() &&
           (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80)
      ++i;
  }
  std::string joined;
  std::size_t start = 0;
  while (start <= dashed.size()) {
    const std::size_t end = std::min(dashed.find('-', start), dashed.size());
    if (end > start) {
      if (!joined.empty()) joined += '-';
      joined.append(dashed, start, end - start);
    }
    start = end + 1;
  }
  return joined;
}

const std::string kUnreadable = "Velquorn";

// The most scheduled backups one second can name.
constexpr int kMostSameSecond = 99;

std::string stamp_now() {
  const auto l = clock::local_time(clock::now());
  return fmt::format("{:04}-{:02}-{:02}_{:02}{:02}{:02}", l.year, l.month, l.day, l.hour, l.minute,
                     l.second);
}

// The company's folder name, kept to its first eight letters and digits ("-" for others): the
// start of the company id the folder is named after.
std::string company_tag(db::Database& db) {
  auto file = database_file(db);
  if (!file || !*file) return {};
  const std::string folder = (*file)->parent_path().filename().string();
  std::string tag;
  for (std::size_t i = 0; i < folder.size() && tag.size() < 8; ++i) {
    const auto c = static_cast<unsigned char>(folder[i]);
    tag += is_ascii_alnum(c) ? static_cast<char>(c) : '-';
  }
  return tag;
}

// Makes the folder and any missing parents; the failure's text is "{what} {folder}: {reason}".
Status make_folder(const fs::path& folder, std::string_view what) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec)
    return plain(fmt::format("{} {}: {}", what, folder.string(), file_io::os_error_text(ec.value())));
  return {};
}

Status record_outcome(db::Database& db, const std::string& started,
                      const Result<BackupRunResult>& outcome) {
  auto conn = db.lock();
  if (outcome)
    return db::execute(conn,
                       "INSERT INTO backup_schedule (id, last_backup_at, last_backup_path, last_error) "
                       "VALUES (1, ?1, ?2, NULL) "
                       "ON CONFLICT(id) DO UPDATE SET last_backup_at = ?1, last_backup_path = ?2, "
                       "last_error = NULL",
                       started, outcome->path);
  // A failed attempt is no backup: the last one stays the last whole backup, so the schedule
  // counts from it and tries again at the next check.
  return db::execute(conn,
                     "INSERT INTO backup_schedule (id, last_error) VALUES (1, ?1) "
                     "ON CONFLICT(id) DO UPDATE SET last_error = ?1",
                     outcome.error().message);
}

// The company folder holds the books with their log, and the program's other data is no place
// for files of the user's: a restore takes nothing from there, so backups there could never be
// restored. A folder inside the company folder (the default "Backups") is the company's own.
Status check_backup_folder(db::Database& db, const fs::path& folder) {
  auto file = database_file(db);
  if (!file || !*file) return {};
  std::error_code ec;
  const fs::path company = fs::weakly_canonical((*file)->parent_path(), ec);
  const fs::path chosen = fs::weakly_canonical(folder, ec);
  const fs::path rel = chosen.lexically_relative(company);
  const bool below_company = !rel.empty() && *rel.begin() != ".." && rel != ".";
  if (chosen == company || (!below_company && file_io::lands_on_own_data(chosen)))
    return plain(fmt::format(
        "The folder {} holds Velquorn's own data (the books themselves), and a backup there could "
        "not be restored from. Choose another folder.",
        folder.string()));
  return {};
}

Result<BackupRunResult> make_backup(db::Database& db, const BackupSchedule& schedule) {
  const auto folder = effective_backup_folder(db, schedule);
  if (!folder) return plain("Choose a folder for the backups.");
  if (auto usable = check_backup_folder(db, *folder); !usable) return fail(std::move(usable.error()));
  if (auto made = make_folder(*folder, "Couldn't use the backup folder"); !made) return fail(made.error());
  std::error_code ec;
  const std::string name_start = scheduled_name_start(db);
  // Two runs in one second would aim at one name: the later one takes the next free number
  // after the stamp ("_02" to "_99", which sort after the plain stamp and in order), so both land
  // and pruning still finds the newest by name.
  const std::string stamp = stamp_now();
  fs::path target;
  for (int n = 1;; ++n) {
    target = *folder / (name_start + stamp + (n == 1 ? std::string() : fmt::format("_{:02}", n)) + ".db");
    if (fs::symlink_status(target, ec).type() != fs::file_type::not_found && n < kMostSameSecond) continue;
    auto made = write_checked_backup(db, target);
    if (made) break;
    // Taken between the look and the rename by a run beside this one: the next number.
    if (made.error().message != kNameTakenText || n >= kMostSameSecond) return fail(std::move(made.error()));
  }
  const auto listed = list_backups_named(*folder, name_start);
  const std::size_t keep = schedule.keep_count >= 2 ? static_cast<std::size_t>(schedule.keep_count) : 1;
  for (std::size_t i = keep; i < listed.size(); ++i) fs::remove(listed[i].path, ec);
  return BackupRunResult{target.string(), size_or_zero(target), true,
                         clock::rfc3339_utc(clock::now())};
}

}  // namespace

std::int64_t backup_interval_seconds(const std::string& frequency) {
  return frequency == "weekly" ? 604800 : 86400;
}

bool is_backup_due(const BackupSchedule& schedule, clock::TimePoint now) {
  if (!schedule.enabled) return false;
  const auto last = schedule.last_backup_at ? clock::parse_rfc3339(*schedule.last_backup_at)
                                            : std::nullopt;
  if (!last) return true;
  return now - *last >= std::chrono::seconds(backup_interval_seconds(schedule.frequency) - 3600);
}

std::string backup_file_prefix(db::Database& db) {
  std::string name;
  {
    auto conn = db.lock();
    auto row = db::query_one(conn, "SELECT company_name FROM company_settings LIMIT 1",
                             [](const db::Statement& st) { return st.get_text(0); });
    if (row && *row) name = std::move(**row);
  }
  std::string prefix = letters_and_digits(name);
  if (prefix.size() > 40) prefix.resize(40);
  return prefix.empty() ? kUnreadable : prefix;
}

std::string scheduled_name_start(db::Database& db) {
  const std::string tag = company_tag(db);
  return tag.empty() ? backup_file_prefix(db) + "_" : backup_file_prefix(db) + "-" + tag + "_";
}

std::optional<fs::path> effective_backup_folder(db::Database& db, const BackupSchedule& schedule) {
  if (schedule.folder && !unicode::trim_white_space(*schedule.folder).empty())
    return fs::path(*schedule.folder);
  auto file = database_file(db);
  if (!file || !*file || !(*file)->has_parent_path()) return std::nullopt;
  return (*file)->parent_path() / "Backups";
}

Result<BackupSchedule> load_backup_schedule(db::Database& db) {
  BackupSchedule s;
  {
    auto conn = db.lock();
    auto row = db::query_one(
        conn,
        "SELECT enabled, folder, frequency, keep_count, last_backup_at, last_backup_path, "
        "last_error FROM backup_schedule WHERE id = 1",
        models::map_row<BackupSchedule>);
    if (!row) return fail(AppError::other(row.error().message));
    if (*row) s = std::move(**row);
  }
  if (const auto folder = effective_backup_folder(db, s)) {
    s.effective_folder = folder->string();
    s.backups = list_backups_named(*folder, scheduled_name_start(db));
  }
  if (s.enabled) {
    const auto last = s.last_backup_at ? clock::parse_rfc3339(*s.last_backup_at) : std::nullopt;
    s.next_due_at = clock::rfc3339_utc(
        last ? *last + std::chrono::seconds(backup_interval_seconds(s.frequency)) : clock::now());
  }
  return s;
}

Result<BackupRunResult> run_scheduled_backup(db::Database& db, const BackupSchedule& schedule,
                                             clock::TimePoint started) {
  auto outcome = make_backup(db, schedule);
  if (auto recorded = record_outcome(db, clock::rfc3339_utc(started), outcome); !recorded)
    return plain(recorded.error().message);
  return outcome;
}

Result<std::optional<BackupRunResult>> run_scheduled_backup_if_due(db::Database& db) {
  const auto started = clock::now();
  auto schedule = load_backup_schedule(db);
  if (!schedule) return fail(std::move(schedule.error()));
  if (!is_backup_due(*schedule, started)) return std::optional<BackupRunResult>{};
  auto made = run_scheduled_backup(db, *schedule, started);
  if (!made) return fail(std::move(made.error()));
  return std::optional<BackupRunResult>(std::move(*made));
}

Result<BackupRunResult> run_scheduled_backup_now(db::Database& db) {
  auto schedule = load_backup_schedule(db);
  if (!schedule) return fail(std::move(schedule.error()));
  return run_scheduled_backup(db, *schedule, clock::now());
}

Result<BackupSchedule> save_backup_schedule(db::Database& db, BackupSchedule schedule) {
  if (schedule.frequency != "daily" && schedule.frequency != "weekly")
    return plain("Choose daily or weekly.");
  if (schedule.keep_count < 1 || schedule.keep_count > 365)
    return plain("Keep between 1 and 365 backups.");
  if (schedule.folder) {
    const std::string trimmed(unicode::trim_white_space(*schedule.folder));
    schedule.folder = trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
  }
  if (schedule.enabled) {
    const auto folder = effective_backup_folder(db, schedule);
    if (!folder) return plain("Choose a folder for the backups.");
    if (auto usable = check_backup_folder(db, *folder); !usable) return fail(std::move(usable.error()));
    if (auto made = make_folder(*folder, "Couldn't use the folder"); !made) return fail(made.error());
    std::error_code ec;
    auto uuid = company_registry_service::new_uuid_v4();
    if (!uuid) return fail(std::move(uuid.error()));
    const fs::path probe = *folder / (".velquorn-write-test-" + *uuid);
    if (const int err = file_io::replace_private_file(probe, "ok"); err != 0)
      return plain(fmt::format("Can't write to the folder {}: {}", folder->string(),
                               file_io::os_error_text(err)));
    fs::remove(probe, ec);
  }
  {
    auto conn = db.lock();
    auto stored = db::execute(
        conn,
        "INSERT INTO backup_schedule (id, enabled, folder, frequency, keep_count, updated_at) "
        "VALUES (1, ?1, ?2, ?3, ?4, datetime('now')) "
        "ON CONFLICT(id) DO UPDATE SET enabled = ?1, folder = ?2, frequency = ?3, keep_count = ?4, "
        "updated_at = datetime('now')",
        schedule.enabled, schedule.folder, schedule.frequency, schedule.keep_count);
    if (!stored) return plain(stored.error().message);
  }
  return load_backup_schedule(db);
}

}  // namespace velquorn::backup
