#include "models/sales/payments.h"

#include "common/money.h"
#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(SalesReceipt)

Result<ReceivedPayment> map_received_payment_row(const db::Statement& st) {
  using namespace rows;
  ReceivedPayment p;
  VQ_READ(p.id, int64(st, 0));
  VQ_READ(p.receipt_number, text(st, 1));
  VQ_READ(p.customer_id, int64(st, 2));
  VQ_READ(p.customer_name, text(st, 3));
  VQ_READ(p.payment_date, text(st, 4));
  VQ_READ(p.amount, amount(st, 5));
  VQ_READ(p.payment_method, opt_text(st, 6));
  VQ_READ(p.reference_number, opt_text(st, 7));
  VQ_READ(p.bank_account_id, opt_int64(st, 8));
  VQ_READ(p.to_undeposited_funds, flag64_exact(st, 9));
  VQ_READ(p.deposit_id, opt_int64(st, 10));
  VQ_READ(p.deposit_number, opt_text(st, 11));
  VQ_READ(p.credit_id, opt_int64(st, 12));
  VQ_READ(p.unapplied_amount, amount_or(st, 13, 0));
  double remaining = 0;
  VQ_READ(remaining, amount_or(st, 14, 0));
  p.credit_remaining = money::round_cents(remaining);
  VQ_READ(p.journal_entry_id, opt_int64(st, 15));
  VQ_READ(p.notes, opt_text(st, 16));
  VQ_READ(p.created_at, opt_text(st, 17));
  VQ_READ(p.bounced_at, opt_text(st, 18));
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
  using namespace rows;
  SalesReceipt r;
  VQ_READ(r.id, int64(st, 0));
  VQ_READ(r.receipt_number, text(st, 1));
  VQ_READ(r.customer_id, int64(st, 2));
  VQ_READ(r.receipt_date, text(st, 3));
  VQ_READ(r.amount, amount(st, 4));
  VQ_READ(r.income_account_id, int64(st, 5));
  VQ_READ(r.class_id, opt_int64(st, 6));
  VQ_READ(r.payment_method, opt_text(st, 7));
  VQ_READ(r.reference_number, opt_text(st, 8));
  VQ_READ(r.memo, opt_text(st, 9));
  VQ_READ(r.bank_account_id, opt_int64(st, 10));
  VQ_READ(r.deposit_id, opt_int64(st, 11));
  VQ_READ(r.journal_entry_id, opt_int64(st, 12));
  VQ_READ(r.voided_at, opt_text(st, 13));
  VQ_READ(r.created_at, opt_text(st, 14));
  VQ_READ(r.customer_name, opt_text(st, 15));
  VQ_READ(r.income_account_name, opt_text(st, 16));
  VQ_READ(r.class_name, opt_text(st, 17));
  VQ_READ(r.bank_account_name, opt_text(st, 18));
  VQ_READ(r.deposit_number, opt_text(st, 19));
  VQ_READ(r.tax_amount, amount_or(st, 20, 0));
  VQ_READ(r.location_id, opt_int64(st, 21));
  return r;
}

}  // namespace velquorn::models
