#include "commands/backup/backup_commands.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/shared_state.h"
#include "commands/registering.h"
#include "db/database.h"
#include "services/backup/backup_files.h"
#include "services/backup/database_health_service.h"
#include "services/backup/restore_service.h"
#include "services/backup/scheduled_backup_service.h"
#include "services/ledger/nonprofit_chart_service.h"

namespace velquorn {

namespace backup_commands {

namespace {

namespace fs = std::filesystem;

fs::path backups_folder(app::CompanyDir& dir) { return dir.path / "backups"; }

}  // namespace

Result<backup::BackupRunResult> create_verified_backup(app::CompanyDir& dir, db::Database& db) {
  return backup::create_verified_backup(db, dir.path);
}
Result<bool> check_database_integrity(db::Database& db) { return backup::check_database_integrity(db); }
Result<std::vector<backup::BackupInfo>> list_backups(app::CompanyDir& dir) {
  return backup::list_verified_backups(backups_folder(dir));
}
Result<std::uint32_t> prune_backups(app::CompanyDir& dir, std::uint64_t keep_count) {
  return backup::prune_verified_backups(backups_folder(dir), keep_count);
}
Result<backup::RebuildReport> rebuild_database(db::Database& db, std::string out_path) {
  return backup::rebuild_database(db, out_path);
}
}  // namespace backup_commands

void register_backup_commands(app::CommandTable& table) {
  using namespace registering;
  namespace bc = backup_commands;
  const auto db = state<db::Database>("db");
  const auto dir = state<app::CompanyDir>("appDataDir");
  // Each works on the whole file or on files of this machine, so none waits on the page's thread.
  constexpr auto Async = app::CommandKind::Async;
  // A scheduled run records its outcome in the schedule row, a repair rewrites the indexes and a
  // restore puts another file in place of the books at the next start: all change the company.
  table.add("run_scheduled_backup_if_due", app::Contract{Area::none, Effect::write}.unrouted(), Async,
            &backup::run_scheduled_backup_if_due, db);
  table.add("run_scheduled_backup_now", app::Contract{Area::none, Effect::write}.unrouted(), Async,
            &backup::run_scheduled_backup_now, db);
  table.add("save_backup_schedule",
            app::Contract{Area::none, Effect::write}.unrouted(),
            Async, &backup::save_backup_schedule,
            db, arg<backup::BackupSchedule>("schedule"));
  table.add("repair_database_indexes", app::Contract{Area::none, Effect::write}.here(), Async,
            &backup::repair_database_indexes, db);
  table.add("restore_database_backup", app::Contract{Area::none, Effect::write}.unrouted(), Async,
            &backup::restore_database_backup, db, arg<std::string>("backupPath"));

  // Renames, hides and adds accounts and classes: the chart is the books' own.
  table.add("apply_nonprofit_chart",
            // One change: a failure halfway leaves the chart as it was.
            app::Contract{Area::books, Effect::write}.admin().writes({.table = "accounts", .finish = Finish::none}),
            Async, &nonprofit_chart_service::convert_chart_to_nonprofit,
            db);

  table.add("get_backup_schedule",
            app::Contract{Area::none, Effect::read}.unrouted(),
            Async, &backup::load_backup_schedule, db);
  table.add("check_database_integrity", app::Contract{Area::none, Effect::read}.unrouted(), Async,
            &bc::check_database_integrity, db);
  table.add("quick_database_health",
            app::Contract{Area::none, Effect::read}.here(),
            Async, &backup::quick_database_health,
            db);
  table.add("full_database_health",
            app::Contract{Area::none, Effect::read}.here(),
            Async, &backup::full_database_health,
            db);
  // Copies of the company written to files of this machine; the company file stays as it was.
  // A copy holds the whole books, so it is the books' area that grants it.
  table.add("create_verified_backup", app::Contract{Area::books, Effect::file}.unrouted(), Async,
            &bc::create_verified_backup, dir, db);
  table.add("rebuild_database",
            app::Contract{Area::books, Effect::file}.here(),
            Async, &bc::rebuild_database, db,
            arg<std::string>("outPath"));
  table.add("list_backups",
            app::Contract{Area::none, Effect::local}.unrouted(),
            Async, &bc::list_backups, dir);
  table.add("prune_backups",
            app::Contract{Area::none, Effect::local}.unrouted(),
            Async, &bc::prune_backups, dir,
            arg<std::uint64_t>("keepCount"));
}

}  // namespace velquorn
