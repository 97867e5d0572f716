/*
 * Gives each estimate status its display label and expands the definition macros for the estimate
 * records.
 */
#include "models/sales/estimate.h"

#include "models/record_io.h"

namespace velquorn::models {

namespace {
// Same order as EstimateStatus: Draft first, Expired last.
constexpr std::array<std::string_view, 6> kEstimateStatusLabels = {
    "Draft", "Sent", "Accepted", "Rejected", "Converted", "Expired"};
}  // namespace

std::string_view estimate_status_label(EstimateStatus s) { return word_of(s, kEstimateStatusLabels); }

VQ_ENUM_DEFINE(EstimateStatus)
VQ_RECORD_DEFINE(EstimateLineItem)
VQ_RECORD_DEFINE(Estimate)
VQ_RECORD_DEFINE(EstimateFilter)
VQ_REPLY_DEFINE(EstimateSummary);

}  // namespace velquorn::models
