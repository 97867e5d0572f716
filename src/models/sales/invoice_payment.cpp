/*
 * Expands the definition macros for payments and the customer's payment list.
 */
#include "models/sales/invoice_payment.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(Payment)
VQ_REPLY_DEFINE(CustomerPaymentSummary);

}  // namespace velquorn::models
