#include "models/purchases/bill.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_ENUM_DEFINE(BillStatus)

Result<BillStatus> read_bill_status_column(const db::Statement& st, const rows::Col& c) {
  return parse_bill_status(rows::lenient(rows::text(st, c), std::string()));
}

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
