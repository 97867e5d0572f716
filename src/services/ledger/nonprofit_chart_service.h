#pragma once
// Turning the standard chart of accounts into one for a non-profit organisation: five built-in
// accounts renamed, five trading accounts hidden, five accounts and three classes added. Each step
// looks first whether its change is already there, so running it again changes nothing.
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/database.h"
#include "models/ledger/nonprofit_chart.h"

namespace velquorn::nonprofit_chart_service {

using models::NonprofitChartResult;

// One transaction under the database lock: a failed rename or insert leaves nothing of the run.
// Inside a transaction the caller opened, the run's changes are undone to where it began.
Result<NonprofitChartResult> convert_chart_to_nonprofit(db::Database& db);

}  // namespace velquorn::nonprofit_chart_service
