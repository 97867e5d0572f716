/*
 * Turns query rows into sales receipts and received payments through map_row, and defines the
 * record code for the payment types and their lines.
 */
#include "models/sales/payments.h"

#include "common/money.h"
#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(SalesReceipt)

Result<ReceivedPayment> map_received_payment_row(const db::Statement& st) {
  auto p = map_row<ReceivedPayment>(st);
  if (!p) return p;
  // The query's subtraction can leave binary residue: 0.3 less 0.1 gives 0.19999999999999998,
  // which is stored here as 0.2.
  p->credit_remaining = money::round_cents(p->credit_remaining);
  return p;
}

VQ_RECORD_DEFINE(VendorPayment)

VQ_RECORD_DEFINE(SalesReceiptLine)

VQ_RECORD_DEFINE(ReceivedPaymentLine)

VQ_RECORD_DEFINE(ReceivedPayment)

VQ_RECORD_DEFINE(VendorPaymentLine)

Result<SalesReceipt> map_sales_receipt_row(const db::Statement& st) {
  return map_row<SalesReceipt>(st);
}

}  // namespace velquorn::models
