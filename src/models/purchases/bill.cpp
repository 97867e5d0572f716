/*
 * Defines the conversion code for the bill records declared in the header; BillHeading has no line
 * because its fields are grouped into BillSummary and PayableBill.
 */
#include "models/purchases/bill.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_ENUM_DEFINE(BillStatus)

VQ_RECORD_DEFINE(Bill)
VQ_RECORD_DEFINE(BillFilter)
VQ_REPLY_DEFINE(BillSummary);
VQ_RECORD_DEFINE(BillPayment)
VQ_REPLY_DEFINE(BillDiscountOffer);
VQ_REPLY_DEFINE(PayableBill);
VQ_RECORD_DEFINE(BillToPay)
VQ_RECORD_DEFINE(PayBills)
VQ_REPLY_DEFINE(GeneratedBill);

}  // namespace velquorn::models
