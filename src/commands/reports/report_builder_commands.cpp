#include "commands/reports/report_builder_commands.h"

#include <exception>

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"

namespace velquorn {

namespace report_builder_commands {

// A query run for a remote user asks the grant of the area its source shows: read first by the
// query's own reader, whose refusal comes before any grant is asked.
ReachedArea area_of_source(const json& args) {
  report_definition::ReportQuery query;
  try {
    args.at("query").get_to(query);
  } catch (const std::exception& e) {
    return {.refused = CheckRefusal{.unreadable = true, .text = json_words::from_library(e.what())}};
  }
  // A source of no area is the service's to refuse, in its own words.
  return {.area = report_catalogue::source_area(query.data_source)};
}

Result<custom_report_service::ReportResult> run_custom_report(db::Database& db,
                                                              report_definition::ReportQuery query) {
  return custom_report_service::run_report_query(db, query);
}

}  // namespace report_builder_commands

void register_report_builder_commands(app::CommandTable& table) {
  using namespace registering;
  namespace rb = report_builder_commands;
  const auto db = app::state<db::Database>("db");
  // The catalogue is the program's, not the company's: no database, no lock.
  table.add("get_report_builder_schema", {Area::books, Effect::read}, CommandKind::Async,
            &report_catalogue::build_report_builder_schema);
  // Through a host, the source of the query asks its own grant as well: the report builder's own
  // would otherwise let a books reader see pay or invoices.
  table.add("run_custom_report",
            app::Contract{Area::books, Effect::read}
                .record("RunReportArgs")
                .names_records_as_declared()
                .reaches({.from_args = &rb::area_of_source}),
            CommandKind::Async,
            &rb::run_custom_report, db, arg<report_definition::ReportQuery>("query"));
  table.add("list_custom_reports", {Area::books, Effect::read}, CommandKind::Async,
            &custom_report_service::query_saved_reports, db);
  // The author is the one trace a saved definition keeps of who wrote it.
  table.add("save_custom_report",
            app::Contract{Area::books, Effect::write}.record("SaveReportArgs").writes({.table = "saved_reports", .finish = Finish::stamp_new}), CommandKind::Async,
            &custom_report_service::insert_saved_report, db, arg<std::string>("name"),
            opt<std::string>("description"), arg<LongText>("definition"));
  table.add("update_custom_report",
            app::Contract{Area::books, Effect::write}
                .record("UpdateReportArgs")
                .writes({.table = "saved_reports", .finish = Finish::stamp, .id_path = "id"}), CommandKind::Async,
            &custom_report_service::update_saved_report, db, arg<std::int64_t>("id"), arg<std::string>("name"),
            opt<std::string>("description"), arg<LongText>("definition"));
  table.add("delete_custom_report",
            app::Contract{Area::books, Effect::write}.record("IdArgs").writes({.table = "saved_reports", .finish = Finish::none}), CommandKind::Async,
            &custom_report_service::delete_saved_report, db, arg<std::int64_t>("id"));
  table.add("set_report_dashboard",
            app::Contract{Area::books, Effect::write}.record("SetDashboardArgs").writes({.table = "saved_reports", .finish = Finish::none}), CommandKind::Async,
            &custom_report_service::set_saved_report_dashboard_flag, db, arg<std::int64_t>("id"), arg<bool>("onDashboard"));
}

}  // namespace velquorn
