#include "models/payroll/direct_deposit.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(DirectDepositSettings)
VQ_RECORD_DEFINE(DirectDepositRequest)

}  // namespace velquorn::models
