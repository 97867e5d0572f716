#pragma once
// What one run of the non-profit chart of accounts changed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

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
VQ_REPLY(NonprofitChartResult, no_rows,
         VQ_OUT(renamed), VQ_OUT(hidden), VQ_OUT(added), VQ_OUT(classes_added), VQ_OUT(left_alone));

}  // namespace velquorn::models
