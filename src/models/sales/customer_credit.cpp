#include "models/sales/customer_credit.h"

#include <algorithm>

#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

double remaining_credit(const CustomerCredit& c) {
  return std::max(0.0, c.amount - c.applied_amount - c.refunded_amount);
}

VQ_RECORD_DEFINE(CustomerCredit)

VQ_RECORD_DEFINE(CustomerCreditLine)





VQ_RECORD_DEFINE(CustomerCreditRefund)

VQ_RECORD_DEFINE(WriteOff)

VQ_REPLY_DEFINE(InvoiceCreditApplication);










Result<CustomerCredit> map_customer_credit_row(const db::Statement& st) {
  using namespace rows;
  CustomerCredit c;
  VQ_READ(c.id, opt_int64(st, 0));
  VQ_READ(c.credit_number, text(st, 1));
  VQ_READ(c.customer_id, int64(st, 2));
  VQ_READ(c.customer_name, opt_text(st, 3));
  VQ_READ(c.credit_date, text(st, 4));
  VQ_READ(c.amount, amount(st, 5));
  VQ_READ(c.applied_amount, amount(st, 6));
  VQ_READ(c.income_account_id, opt_int64(st, 7));
  VQ_READ(c.status, text(st, 8));
  VQ_READ(c.notes, opt_text(st, 9));
  VQ_READ(c.journal_entry_id, opt_int64(st, 10));
  VQ_READ(c.created_at, opt_text(st, 11));
  VQ_READ(c.updated_at, opt_text(st, 12));
  VQ_READ(c.refunded_amount, amount(st, 13));
  VQ_READ(c.refund_account_id, opt_int64(st, 14));
  VQ_READ(c.refund_date, opt_text(st, 15));
  VQ_READ(c.refund_method, opt_text(st, 16));
  VQ_READ(c.refund_reference, opt_text(st, 17));
  VQ_READ(c.is_write_off, flag64_exact(st, 18));
  VQ_READ(c.tax_amount, amount(st, 19));
  VQ_READ(c.voided_at, opt_text(st, 20));
  VQ_READ(c.location_id, opt_int64(st, 21));
  VQ_READ(c.row_version, int64(st, 22));
  return c;
}

Result<CustomerCreditLine> map_customer_credit_line_row(const db::Statement& st) {
  using namespace rows;
  CustomerCreditLine l;
  VQ_READ(l.id, int64(st, 0));
  VQ_READ(l.product_id, opt_int64(st, 1));
  VQ_READ(l.service_id, opt_int64(st, 2));
  VQ_READ(l.description, text(st, 3));
  VQ_READ(l.quantity, amount(st, 4));
  VQ_READ(l.unit_price, amount(st, 5));
  VQ_READ(l.income_account_id, opt_int64(st, 6));
  VQ_READ(l.class_id, opt_int64(st, 7));
  VQ_READ(l.tax_rate_id, opt_int64(st, 8));
  VQ_READ(l.restock, flag_nonzero(st, 9));
  VQ_READ(l.amount, amount(st, 10));
  VQ_READ(l.tax_amount, amount(st, 11));
  VQ_READ(l.location_id, opt_int64(st, 12));
  return l;
}

}  // namespace velquorn::models
