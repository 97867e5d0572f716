#include "models/sales/payments.h"

#include "common/money.h"
#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(SalesReceipt)

Result<ReceivedPayment> map_received_payment_row(const db::Statement& st) {
  auto p = map_row<ReceivedPayment>(st);
  if (!p) return p;
  p->credit_remaining = money::round_cents(p->credit_remaining);
  return p;
}

VQ_RECORD_DEFINE(VendorPayment)

VQ_RECORD_DEFINE(SalesReceiptLine)

VQ_RECORD_DEFINE(ReceivedPaymentLine)

VQ_RECORD_DEFINE(ReceivedPayment)

VQ_RECORD_DEFINE(VendorPaymentLine)

Result<SalesReceipt> parse_sales_receipt_input(const json& j) {
  SalesReceipt r;
  if (auto s = read_input(j, r); !s) return fail(s.error());
  return r;
}
Result<ReceivedPayment> parse_received_payment_input(const json& j) {
  ReceivedPayment p;
  if (auto s = read_input(j, p); !s) return fail(s.error());
  return p;
}
Result<VendorPayment> parse_vendor_payment_input(const json& j) {
  VendorPayment p;
  if (auto s = read_input(j, p); !s) return fail(s.error());
  return p;
}

Result<SalesReceipt> map_sales_receipt_row(const db::Statement& st) {
  return map_row<SalesReceipt>(st);
}

}  // namespace velquorn::models
