/*
 * Defines the record and reply code for the types its header declares.
 */
#include "models/sales/online_payment.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(PaymentSettings)
VQ_REPLY_DEFINE(InvoicePaymentLink);
VQ_REPLY_DEFINE(ReconcileResult);

}  // namespace velquorn::models
