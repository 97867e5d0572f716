/*
 * Works out what is left of a customer credit and maps credit rows to records.
 */
#include "models/sales/customer_credit.h"

#include <algorithm>

#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

double remaining_credit(const CustomerCredit& c) {
  // A credit of 100 with 70 applied and 40 refunded comes to -10 and is returned as 0, so callers
  // get no negative balance.
  return std::max(0.0, c.amount - c.applied_amount - c.refunded_amount);
}

VQ_RECORD_DEFINE(CustomerCredit)

VQ_RECORD_DEFINE(CustomerCreditLine)

VQ_RECORD_DEFINE(CustomerCreditRefund)

VQ_RECORD_DEFINE(WriteOff)

VQ_REPLY_DEFINE(InvoiceCreditApplication);

Result<CustomerCredit> map_customer_credit_row(const db::Statement& st) {
  return map_row<CustomerCredit>(st);
}

Result<CustomerCreditLine> map_customer_credit_line_row(const db::Statement& st) {
  return map_row<CustomerCreditLine>(st);
}

}  // namespace velquorn::models
