#include "models/sales/money_in.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(PaymentApplication)
VQ_RECORD_DEFINE(CreditUse)
VQ_RECORD_DEFINE(NewReceivedPayment)
VQ_REPLY_DEFINE(PayableInvoice);
VQ_RECORD_DEFINE(SalesReceiptFilter)
VQ_REPLY_DEFINE(UndepositedItem);
VQ_RECORD_DEFINE(DepositItemRef)
VQ_RECORD_DEFINE(DepositFee)
VQ_RECORD_DEFINE(NewDeposit)
VQ_REPLY_DEFINE(DepositItem);
VQ_REPLY_DEFINE(Deposit);
// A list of another length is refused without naming its length.
VQ_RECORD_DEFINE_LIST_FORM(ReturnCheck, .noun = "", .length_named = false)
VQ_REPLY_DEFINE(ReturnCheckResult);

}  // namespace velquorn::models
