/*
 * Defines the record and reply code for tracked hours and the prevailing-wage report, matching the
 * header's declarations.
 */
#include "models/payroll/pay_run_extras.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(HoursSplit)
VQ_RECORD_DEFINE(TrackedHours)
VQ_RECORD_DEFINE(PrevailingWageLine)
VQ_RECORD_DEFINE(PrevailingWageTotals)
VQ_REPLY_DEFINE(PrevailingWageEmployee);
VQ_REPLY_DEFINE(PrevailingWageReport);

}  // namespace velquorn::models
