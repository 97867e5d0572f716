#pragma once
// The custom report builder's commands: the catalogue the page designs with, running a
// definition, and the saved reports.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/command_contract.h"
#include "common/error.h"
#include "common/json.h"
#include "services/reports/custom_report_service.h"
#include "services/reports/report_catalogue.h"
#include "services/reports/report_definition.h"

namespace velquorn {

void register_report_builder_commands(app::CommandTable& table);

namespace report_builder_commands {

// The area the arguments' query shows, or the query reader's refusal of it.
ReachedArea area_of_source(const json& args);
// The query's plan left to the service's choice (the service's own default).
Result<custom_report_service::ReportResult> run_custom_report(db::Database& db,
                                                              report_definition::ReportQuery query);

}  // namespace report_builder_commands

}  // namespace velquorn
