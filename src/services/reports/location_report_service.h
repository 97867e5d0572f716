#pragma once
// The profit and loss spread over the company's locations: a column per location with activity
// (by name, case ignored), then "No location" for amounts without one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/database.h"
#include "models/reports/comparative.h"

namespace velquorn::location_report_service {

using models::LocationColumn;
using models::LocationProfitLossReport;
using models::LocationReportRow;

Result<LocationProfitLossReport> build_pl_by_location(db::Database& db, std::string_view start,
                                                      std::string_view end, bool cash);

}  // namespace velquorn::location_report_service
