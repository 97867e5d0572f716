/*
 * Emits the reply conversion for the result of a chart run.
 */
#include "models/ledger/nonprofit_chart.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(NonprofitChartResult);

}  // namespace velquorn::models
