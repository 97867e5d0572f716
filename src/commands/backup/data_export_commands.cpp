#include "commands/backup/data_export_commands.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/command_table.h"
#include "common/json.h"
#include "common/json_text.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "db/database.h"
#include "services/backup/export_service.h"

namespace velquorn {

namespace data_export_commands {
namespace {

namespace ex = export_service;

// Refuses a name the open company does not list as exportable.
Status check_listed(db::Database& db, const std::string& table_name) {
  auto names = ex::list_exportable_tables(db);
  if (!names) return fail(std::move(names.error()));
  if (std::ranges::find(*names, table_name) == names->end())
    return fail(AppError::other(
        fmt::format("Invalid table name: {}", unicode::echoed(table_name))));
  return {};
}

// The table's CSV text, for a name the open company lists as exportable.
Result<std::string> listed_table_csv(db::Database& db, const std::string& table_name) {
  if (auto listed = check_listed(db, table_name); !listed) return fail(std::move(listed.error()));
  return ex::build_table_csv(db, table_name);
}

// The path as the reply shows it: what cannot be shown is replaced.
std::string shown_path(const std::string& path) { return unicode::repair_utf8(path); }

}  // namespace

std::vector<ex::TableRowCount> get_exportable_tables(db::Database& db) {
  return ex::exportable_table_counts(db);
}

Result<std::string> export_table_csv(db::Database& db, std::string table_name) {
  return listed_table_csv(db, table_name);
}

// The saves write the file as the rows are read: its size never weighs on memory.
Result<std::string> save_csv_export(db::Database& db, std::string table_name, std::string file_path) {
  if (auto listed = check_listed(db, table_name); !listed) return fail(std::move(listed.error()));
  const std::string path = ex::with_default_extension(file_path, "csv");
  auto saved = ex::save_export_pieces(path, [&](const ex::PutText& put) { return ex::write_table_csv(db, table_name, put); });
  if (!saved) return fail(std::move(saved.error()));
  return shown_path(path);
}

Result<std::string> save_json_export(db::Database& db, std::string file_path) {
  const std::string path = ex::with_default_extension(file_path, "json");
  auto saved = ex::save_export_pieces(
      path, [&](const ex::PutText& put) { return ex::write_export_document(db, ex::DocumentLayout::indented, put); });
  if (!saved) return fail(std::move(saved.error()));
  return shown_path(path);
}

Result<JsonText> export_data_json(db::Database& db) {
  auto document = ex::build_export_document(db, ex::DocumentLayout::compact);
  if (!document) return fail(std::move(document.error()));
  return JsonText{std::move(*document)};
}

std::vector<ex::TableRowCount> get_export_summary(db::Database& db) { return ex::export_summary(db); }

Status create_database_backup(db::Database& db, std::string backup_path) {
  return ex::create_database_backup(db, backup_path);
}

}  // namespace data_export_commands

void register_data_export_commands(app::CommandTable& table) {
  using app::arg;
  using app::Effect;
  using app::state;
  namespace dc = data_export_commands;
  const auto db = state<db::Database>("db");
  // Each reads whole tables or the whole file, so none waits on the page's thread. They hold the
  // whole books, so it is the books' area that grants them.
  constexpr auto Async = app::CommandKind::Async;
  table.add("get_exportable_tables",
            app::Contract{Area::books, Effect::read}.unrouted(),
            Async, &dc::get_exportable_tables, db);
  table.add("get_export_summary",
            app::Contract{Area::books, Effect::read}.unrouted(),
            Async, &dc::get_export_summary, db);
  table.add("export_table_csv",
            app::Contract{Area::books, Effect::read}.unrouted(),
            Async, &dc::export_table_csv, db,
            arg<std::string>("tableName"));
  table.add("export_data_json",
            app::Contract{Area::books, Effect::read}.unrouted(),
            Async, &dc::export_data_json, db);
  // Files written on this machine; the company file stays as it was.
  table.add("save_csv_export",
            app::Contract{Area::books, Effect::file}.unrouted(),
            Async, &dc::save_csv_export, db,
            arg<std::string>("tableName"), arg<std::string>("filePath"));
  table.add("save_json_export",
            app::Contract{Area::books, Effect::file}.unrouted(),
            Async, &dc::save_json_export, db,
            arg<std::string>("filePath"));
  table.add("create_database_backup",
            app::Contract{Area::books, Effect::file}.unrouted(),
            Async, &dc::create_database_backup,
            db, arg<std::string>("backupPath"));
}

}  // namespace velquorn
