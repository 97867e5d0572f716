#pragma once
// Turning the standard chart of accounts into one for a non-profit organisation: five built-in
// accounts renamed, five trading accounts hidden, five accounts and three classes added. Each step
// looks first whether its change is already there, so running it again changes nothing.
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/database.h"

namespace velquorn::nonprofit_chart_service {

// What one run changed, step by step in table order; a list is empty when nothing of its kind
// happened. `left_alone` names the accounts that were to be hidden and could not be (a built-in
// account that carries a balance or has lines posted to it).
struct NonprofitChartResult {
  std::vector<std::string> renamed;        // "{old} → {new}"
  std::vector<std::string> hidden;         // "{number} {name}"
  std::vector<std::string> added;          // "{number} {name}"
  std::vector<std::string> classes_added;  // the class name
  std::vector<std::string> left_alone;     // "{number} {name}"
};
VQ_JSON_RECORD(NonprofitChartResult, renamed, hidden, added, classes_added, left_alone)

// One transaction under the database lock: a failed rename or insert leaves nothing of the run.
// Inside a transaction the caller opened, the run's changes are undone to where it began.
Result<NonprofitChartResult> convert_chart_to_nonprofit(db::Database& db);

}  // namespace velquorn::nonprofit_chart_service
