/*
 * Defines the header's enum, records and replies; PayRunPeriod has no entry, being a field group
 * that PayRun's reply includes.
 */
#include "models/payroll/pay_run.h"

#include "models/json_io.h"
#include "models/kind_words.h"
#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

VQ_ENUM_DEFINE(PayRunStatus)
VQ_RECORD_DEFINE(WageAllocationInput)
VQ_REPLY_DEFINE(PayrollItem);
VQ_REPLY_DEFINE(PayRun);
VQ_RECORD_DEFINE(PayRunWindowRequest)
VQ_REPLY_DEFINE(PayRunTotals);
VQ_REPLY_DEFINE(PayRunWindow);

}  // namespace velquorn::models
