/*
 * Runs a custom report for a client by parsing the query, checking the caller's right to the area
 * behind its data source, and only then letting the report service read the database.
 */
#include "boundary/commands/books_handlers.h"

#include <utility>

#include "boundary/commands/handler_args.h"
#include "boundary/remote_args.h"
#include "boundary/wire.h"
#include "services/reports/custom_report_service.h"
#include "services/reports/report_catalogue.h"
#include "services/reports/report_definition.h"

namespace velquorn::boundary::commands::books {

namespace {

const args::Field kRunReportFields[] = {{.name = "query", .type = args::Type::object, .object_name = "ReportQuery"}};
const args::Schema kRunReportArgs{"RunReportArgs", kRunReportFields};

}  // namespace

// The permission check has to follow parsing, because the area is known only from the query's
// data_source. It must also stay before run_report_query: a caller without the read grant is then
// refused before the report runs.
BoundaryResult run_custom_report(RemoteSession& session, json given) {
  auto query = read_member<report_definition::ReportQuery>(kRunReportArgs, given, "query");
  if (!query) return std::unexpected(std::move(query.error()));
  // A source of no area is the service's to refuse, in its own words.
  if (const auto area = report_catalogue::source_area(query->data_source); area && !session.grants.can_read(*area))
    return std::unexpected(wire::not_permitted(OperationKind::read, *area));
  auto result = custom_report_service::run_report_query(*session.database, *query);
  if (!result) return std::unexpected(service_error(result.error()));
  return json(*result);
}

}  // namespace velquorn::boundary::commands::books
