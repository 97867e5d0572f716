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
VQ_RECORD_DEFINE_OWN_READER(ReturnCheck)
VQ_REPLY_DEFINE(ReturnCheckResult);

Status read_input(const json& j, ReturnCheck& v) {
  if (j.is_array()) {
    const auto object = record::list_as_fields<ReturnCheck>(j);
    if (!object) return input_error("expected an array of 6 values");
    return record::read(*object, v);
  }
  return record::read(j, v);
}

}  // namespace velquorn::models
