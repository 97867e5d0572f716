/*
 * Defines the record conversions for vendor credits, their lines and vendor prepayments.
 */
#include "models/purchases/vendor_credit.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(VendorCreditLine)
VQ_RECORD_DEFINE(VendorCredit)
VQ_RECORD_DEFINE(VendorPrepayment)

}  // namespace velquorn::models
