#include "commands/backup/data_export_commands.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/command_table.h"
#include "commands/registering.h"
#include "common/json.h"
#include "common/json_text.h"
#include "common/reply_outlet.h"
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

// Hands the reply written so far on to its reader once it holds a piece (common/reply_outlet.h):
// an export answered as a reply leaves as it is written, and its size never weighs on memory.
Status passed_on(std::string& reply) {
  if (!ReplyOutlet::pass_on(reply)) return fail(AppError::other("The export was not sent: its reader went away."));
  return {};
}

// The path as the reply shows it: what cannot be shown is replaced.
std::string shown_path(const std::string& path) { return unicode::repair_utf8(path); }

}  // namespace

// The CSV text as one JSON string, written as the rows are read.
Result<JsonStringText> export_table_csv(db::Database& db, std::string table_name) {
  if (auto listed = check_listed(db, table_name); !listed) return fail(std::move(listed.error()));
  JsonStringText out;
  out.text += '"';
  auto written = ex::write_table_csv(db, table_name, [&](std::string_view piece) -> Status {
    ex::append_json_string_body(out.text, piece);
    return passed_on(out.text);
  });
  if (!written) return fail(std::move(written.error()));
  out.text += '"';
  return out;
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
  JsonText out;
  auto written = ex::write_export_document(db, ex::DocumentLayout::compact, [&](std::string_view piece) -> Status {
    out.text.append(piece);
    return passed_on(out.text);
  });
  if (!written) return fail(std::move(written.error()));
  return out;
}

std::vector<ex::TableRowCount> get_export_summary(db::Database& db) { return ex::export_summary(db); }

}  // namespace data_export_commands

void register_data_export_commands(app::CommandTable& table) {
  using namespace registering;
  namespace dc = data_export_commands;
  const auto db = state<db::Database>("db");
  // Each reads whole tables or the whole file, so none waits on the page's thread. They hold the
  // whole books, so it is the books' area that grants them.
  constexpr auto Async = app::CommandKind::Async;
  table.add("get_exportable_tables",
            app::Contract{Area::books, Effect::read}.unrouted(),
            Async, &export_service::exportable_table_counts, db);
  table.add("get_export_summary",
            app::Contract{Area::books, Effect::read}.unrouted(),
            Async, &dc::get_export_summary, db);
  // A table's name is read against the list of tables that can be exported, and any other text,
  // however long, is "Invalid table name: ..." in the export's own words: no name's bound here.
  table.add("export_table_csv",
            app::Contract{Area::books, Effect::read}.unrouted(),
            Async, &dc::export_table_csv, db,
            arg<LongText>("tableName"));
  table.add("export_data_json",
            app::Contract{Area::books, Effect::read}.unrouted(),
            Async, &dc::export_data_json, db);
  // Files written on this machine; the company file stays as it was.
  table.add("save_csv_export",
            app::Contract{Area::books, Effect::file}.unrouted(),
            Async, &dc::save_csv_export, db,
            arg<LongText>("tableName"), arg<std::string>("filePath"));
  table.add("save_json_export",
            app::Contract{Area::books, Effect::file}.unrouted(),
            Async, &dc::save_json_export, db,
            arg<std::string>("filePath"));
  table.add("create_database_backup",
            app::Contract{Area::books, Effect::file}.unrouted(),
            Async, &export_service::create_database_backup,
            db, arg<std::string>("backupPath"));
}

}  // namespace velquorn
