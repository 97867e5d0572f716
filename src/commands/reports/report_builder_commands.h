#pragma once
// The custom report builder's commands: the catalogue the page designs with, running a
// definition, and the saved reports.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "services/reports/custom_report_service.h"
#include "services/reports/report_catalogue.h"
#include "services/reports/report_definition.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_report_builder_commands(app::CommandTable& table);

namespace report_builder_commands {

std::vector<report_catalogue::SchemaSource> get_report_builder_schema();
Result<custom_report_service::ReportResult> run_custom_report(db::Database& db,
                                                              report_definition::ReportQuery query);
Result<std::vector<custom_report_service::SavedReport>> list_custom_reports(db::Database& db);
Result<std::int64_t> save_custom_report(db::Database& db, std::string name,
                                        std::optional<std::string> description,
                                        std::string definition);
Status update_custom_report(db::Database& db, std::int64_t id, std::string name,
                            std::optional<std::string> description, std::string definition);
Status delete_custom_report(db::Database& db, std::int64_t id);
Status set_report_dashboard(db::Database& db, std::int64_t id, bool on_dashboard);

}  // namespace report_builder_commands

}  // namespace velquorn
