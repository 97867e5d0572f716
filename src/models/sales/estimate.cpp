#include "models/sales/estimate.h"

#include "models/record_io.h"

namespace velquorn::models {

namespace {
constexpr std::array<std::string_view, 6> kEstimateStatusLabels = {
    "Draft", "Sent", "Accepted", "Rejected", "Converted", "Expired"};
}  // namespace

std::string_view as_str(EstimateStatus s) { return word_of(s, kEstimateStatusWords); }

std::string_view estimate_status_label(EstimateStatus s) { return word_of(s, kEstimateStatusLabels); }

EstimateStatus parse_estimate_status(std::string_view stored) {
  return match_word(stored, kEstimateStatusWords, EstimateStatus::Draft);
}

VQ_ENUM_DEFINE(EstimateStatus)
VQ_RECORD_DEFINE(EstimateLineItem)
VQ_RECORD_DEFINE(Estimate)
VQ_RECORD_DEFINE(EstimateFilter)
VQ_REPLY_DEFINE(EstimateSummary);

}  // namespace velquorn::models
