#include "commands/reports/report_builder_commands.h"

#include "app/command_table.h"
#include "db/database.h"

namespace velquorn {

namespace report_builder_commands {

std::vector<report_catalogue::SchemaSource> get_report_builder_schema() {
  return report_catalogue::build_report_builder_schema();
}

Result<custom_report_service::ReportResult> run_custom_report(db::Database& db,
                                                              report_definition::ReportQuery query) {
  return custom_report_service::run_report_query(db, query);
}

Result<std::vector<custom_report_service::SavedReport>> list_custom_reports(db::Database& db) {
  return custom_report_service::query_saved_reports(db);
}

Result<std::int64_t> save_custom_report(db::Database& db, std::string name,
                                        std::optional<std::string> description,
                                        std::string definition) {
  return custom_report_service::insert_saved_report(db, name, description, definition);
}

Status update_custom_report(db::Database& db, std::int64_t id, std::string name,
                            std::optional<std::string> description, std::string definition) {
  return custom_report_service::update_saved_report(db, id, name, description, definition);
}

Status delete_custom_report(db::Database& db, std::int64_t id) {
  return custom_report_service::delete_saved_report(db, id);
}

Status set_report_dashboard(db::Database& db, std::int64_t id, bool on_dashboard) {
  return custom_report_service::set_saved_report_dashboard_flag(db, id, on_dashboard);
}

}  // namespace report_builder_commands

void register_report_builder_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::Effect;
  using app::opt;
  namespace rb = report_builder_commands;
  const auto db = app::state<db::Database>("db");
  // The catalogue is the program's, not the company's: no database, no lock.
  table.add("get_report_builder_schema", {Area::books, Effect::read}, CommandKind::Async,
            &rb::get_report_builder_schema);
  // Through a host, the source of the query asks its own grant as well (its own host steps).
  table.add("run_custom_report", app::Contract{Area::books, Effect::read}.record("RunReportArgs"), CommandKind::Async,
            &rb::run_custom_report, db, arg<report_definition::ReportQuery>("query"));
  table.add("list_custom_reports", {Area::books, Effect::read}, CommandKind::Async,
            &rb::list_custom_reports, db);
  // The author is the one trace a saved definition keeps of who wrote it.
  table.add("save_custom_report",
            app::Contract{Area::books, Effect::write}.record("SaveReportArgs").writes({.table = "saved_reports", .finish = Finish::stamp_new}), CommandKind::Async,
            &rb::save_custom_report, db, arg<std::string>("name"),
            opt<std::string>("description"), arg<LongText>("definition"));
  table.add("update_custom_report",
            app::Contract{Area::books, Effect::write}
                .record("UpdateReportArgs")
                .writes({.table = "saved_reports", .finish = Finish::stamp, .id_path = "id"}), CommandKind::Async,
            &rb::update_custom_report, db, arg<std::int64_t>("id"), arg<std::string>("name"),
            opt<std::string>("description"), arg<LongText>("definition"));
  table.add("delete_custom_report",
            app::Contract{Area::books, Effect::write}.record("IdArgs").writes({.table = "saved_reports", .finish = Finish::none}), CommandKind::Async,
            &rb::delete_custom_report, db, arg<std::int64_t>("id"));
  table.add("set_report_dashboard",
            app::Contract{Area::books, Effect::write}.record("SetDashboardArgs").writes({.table = "saved_reports", .finish = Finish::none}), CommandKind::Async,
            &rb::set_report_dashboard, db, arg<std::int64_t>("id"), arg<bool>("onDashboard"));
}

}  // namespace velquorn
