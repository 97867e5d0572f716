/*
 * Expands the record definitions for the six direct deposit types that have a field list in the
 * header.
 */
#include "models/payroll/direct_deposit.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(DirectDepositSettings)
VQ_RECORD_DEFINE(DirectDepositRequest)

VQ_RECORD_DEFINE(DirectDepositFile)
VQ_RECORD_DEFINE(DirectDepositEmployee)
VQ_RECORD_DEFINE(DirectDepositLine)
VQ_RECORD_DEFINE(DirectDepositPreview)

}  // namespace velquorn::models
