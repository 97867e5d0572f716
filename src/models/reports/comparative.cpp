#include "models/reports/comparative.h"

#include "models/json_io.h"
#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(ComparativeColumn);
VQ_REPLY_DEFINE(ComparativeLine);
VQ_REPLY_DEFINE(ComparativeSection);
VQ_REPLY_DEFINE(LocationColumn);
VQ_REPLY_DEFINE(LocationReportRow);
VQ_REPLY_DEFINE(LocationProfitLossReport);

void to_json(json& nlohmann_json_j, const ComparativeReport& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(columns, sections, subtotals, basis, class_id)
}

}  // namespace velquorn::models
