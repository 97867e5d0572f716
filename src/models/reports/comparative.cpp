/*
 * Defines the replies of the comparative and by-location reports, whose value vectors line up with
 * the columns by position.
 */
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
VQ_REPLY_DEFINE(ComparativeReport);

}  // namespace velquorn::models
