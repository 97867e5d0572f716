#include "app/setup.h"

#include <cstdlib>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "app/command_table.h"
#include "app/memory_return.h"
#include "app/shared_state.h"
#include "common/file_io.h"
#include "db/database.h"
#include "services/backup/backup_files.h"
#include "services/backup/books_file_check.h"
#include "services/backup/database_health_service.h"
#include "services/backup/restore_service.h"
#include "services/backup/scheduled_backup_service.h"
#include "services/reports/cash_days_filing.h"

namespace velquorn::app {

namespace fs = std::filesystem;
using backup::kSetAsideFile;
using backup::kStagedRestoreFile;

namespace {

bool exists_no_follow(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

fs::path with_suffix(const fs::path& file, const char* suffix) {
  fs::path p = file;
  p += suffix;
  return p;
}

}  // namespace

std::error_code rename_path(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return ec;
}

Result<fs::path> apply_staged_restore(const fs::path& company_dir, const RenameFn& rename) {
  const fs::path db_path = company_dir / kDatabaseFile;
  const fs::path staged = company_dir / kStagedRestoreFile;

  // Checked again as the restore checked it: whatever lies at the staged name by now, only a
  // file that passes takes the books' place.
  backup::forget_older_derived_objects(staged);
  if (auto checked = backup::check_restore_candidate(staged); !checked) {
    remove_quietly(staged);
    return fail(AppError::other(fmt::format(
        "The staged restore failed verification and was discarded; your current data is "
        "untouched. ({})",
        checked.error().message)));
  }

  const fs::path set_aside = company_dir / kSetAsideFile;
  const fs::path db_wal = with_suffix(db_path, "-wal");
  const fs::path db_shm = with_suffix(db_path, "-shm");
  const fs::path set_aside_wal = with_suffix(set_aside, "-wal");
  bool wal_kept = false;
  if (exists_no_follow(db_path)) {
    if (auto ec = rename(db_path, set_aside))
      return fail(AppError::other(
          fmt::format("Could not set the current database aside: {}", ec.message())));
    // The earlier set-aside file is gone, so its log must not be replayed into this one. The
    // current log may hold the last changes of a run that did not close the database; it goes
    // with the set-aside file so that file is the whole former database.
    remove_quietly(set_aside_wal);
    remove_quietly(with_suffix(set_aside, "-shm"));
    if (exists_no_follow(db_wal)) wal_kept = !rename(db_wal, set_aside_wal);
  }
  remove_quietly(db_wal);
  remove_quietly(db_shm);

  if (auto ec = rename(staged, db_path)) {
    (void)rename(set_aside, db_path);
    if (wal_kept) (void)rename(set_aside_wal, db_wal);
    return fail(AppError::other(
        fmt::format("Could not move the restored database into place: {}", ec.message())));
  }
  return set_aside;
}

Status setup_app_in(StateRegistry& states, fs::path company_dir, fs::path data_root,
                    const SetupOptions& options) {
  const fs::path db_path = company_dir / kDatabaseFile;
  // What a restore or a backup killed half-way left behind is no file of anyone's.
  backup::remove_unfinished_restore(company_dir);
  backup::remove_unfinished_backups(company_dir / backup::kVerifiedBackupsFolder);
  backup::remove_unfinished_rebuild(company_dir);
  if (exists_no_follow(company_dir / kStagedRestoreFile)) {
    auto outcome = apply_staged_restore(company_dir, options.rename);
    if (outcome)
      options.diagnostics(
          fmt::format("Restore applied; the previous database is kept at {}", outcome->string()));
    else
      options.diagnostics(fmt::format("Staged restore not applied: {}", outcome.error().message));
  }

  auto opened = db::Database::open(db_path);
  if (!opened)
    return fail(AppError::other(fmt::format("Failed to initialize database: {}",
                                            from_db_error(opened.error()).to_string())));
  std::shared_ptr<db::Database> db = std::move(*opened);
  if (auto schedule = backup::load_backup_schedule(*db); schedule)
    if (auto folder = backup::effective_backup_folder(*db, *schedule))
      backup::remove_unfinished_backups(*folder, backup::scheduled_name_start(*db));

  if (options.seed_defaults) {
    if (auto seeded = options.seed_defaults(*db); !seeded)
      options.diagnostics(
          fmt::format("Warning: Failed to seed default data: {}", seeded.error().to_string()));
  }

  // The cash-basis days the file keeps are brought up to date now, so that the first cash report
  // reads them instead of gathering the settlements; without them the reports gather as needed.
  // On large books this runs beside the first screens, which it holds up only while it writes.
  auto filing = std::make_shared<report_service::CashDaysFiling>(db, options.diagnostics);

  // The back-off of each password carries over a restart in the data root, per company.
  auto session_key = std::make_shared<SessionKey>();
  auto auth = std::make_shared<AuthSession>();
  const fs::path backoff_file = data_root / security::kPasswordBackoffFile;
  const std::string company = company_dir.lexically_relative(data_root).generic_string();
  auth->backoff.keep_in(backoff_file, company + " application password");
  session_key->backoff.keep_in(backoff_file, company + " encryption password");

  // No file a command writes where the page tells it to may land on the program's own data: the
  // company list, the settings and every company, and this company wherever it lies.
  file_io::set_own_data({data_root, company_dir});

  auto host = std::make_shared<HostState>(db, session_key);
  // Remote requests do not pass the dispatcher: the host's sessions give memory back by the same
  // rule, through a returner of their own that lives while hosting runs.
  host->make_after_request = [] {
    auto memory = std::make_shared<MemoryReturn>();
    return HostState::AfterRequest(
        [memory](std::chrono::steady_clock::duration worked, std::size_t answered) { memory->after_call(worked, answered); });
  };
  states.manage(std::move(host));
  states.manage(std::move(filing));
  states.manage(std::move(db));
  states.manage(std::move(session_key));
  states.manage(std::move(auth));
  states.manage(std::make_shared<ClientState>());
  states.manage(std::make_shared<CompanyDir>(std::move(company_dir)));
  states.manage(std::make_shared<DataRoot>(std::move(data_root)));
  return {};
}

void setup_app(StateRegistry& states, fs::path company_dir, fs::path data_root) {
  auto done = setup_app_in(states, std::move(company_dir), std::move(data_root));
  if (!done) {
    write_stderr_line(done.error().message);
    std::exit(EXIT_FAILURE);
  }
}

}  // namespace velquorn::app
