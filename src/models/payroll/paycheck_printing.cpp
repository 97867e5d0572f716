/*
 * Defines the record code for printing and reissuing paychecks, requests and answers alike.
 */
#include "models/payroll/paycheck_printing.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(PrintPaychecksRequest)
VQ_RECORD_DEFINE(ReissuePaycheck)

VQ_RECORD_DEFINE(PrintedPaycheck)
VQ_RECORD_DEFINE(PaycheckReissue)

}  // namespace velquorn::models
