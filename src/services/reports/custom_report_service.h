#pragma once
// Custom reports: running a definition against the books, and the named definitions kept in
// `saved_reports` (the dashboard shows the pinned ones). The records are models/reports/custom_report.h.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/database.h"
#include "models/reports/custom_report.h"
#include "services/reports/report_catalogue.h"
#include "services/reports/report_definition.h"
#include "services/reports/report_statement.h"

namespace velquorn::custom_report_service {

using models::ReportColumn;
using models::ReportResult;
using models::SavedReport;

// Builds the statement from the catalogue, runs it under the database's lock and converts each
// value by how SQLite stored it (a value that is not finite, and a BLOB, become null).
// A summary is read from the totals kept by posting where its statement can be and they stand
// for its rows; `report_statement::Plan::rows` reads the rows whatever the summary.
Result<ReportResult> run_report_query(db::Database& db, const report_definition::ReportQuery& query,
                                      report_statement::Plan plan = report_statement::Plan::totals_where_possible);

// By name in byte order ("Zeta" before "alpha").
Result<std::vector<SavedReport>> query_saved_reports(db::Database& db);
// The definition is checked first and stored exactly as given; a new report is not pinned.
Result<std::int64_t> insert_saved_report(db::Database& db, const std::string& name,
                                         const std::optional<std::string>& description,
                                         const std::string& definition);
// An id that names no report changes nothing and is no error, as for the two below.
Status update_saved_report(db::Database& db, std::int64_t id, const std::string& name,
                           const std::optional<std::string>& description,
                           const std::string& definition);
Status delete_saved_report(db::Database& db, std::int64_t id);
Status set_saved_report_dashboard_flag(db::Database& db, std::int64_t id, bool on_dashboard);

}  // namespace velquorn::custom_report_service
