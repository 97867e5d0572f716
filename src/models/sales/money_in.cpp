#include "models/sales/money_in.h"

#include "models/record_io.h"

namespace velquorn::models {

void to_json(json& nlohmann_json_j, const PaymentApplication& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(invoice_id, amount)
}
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
void to_json(json& nlohmann_json_j, const ReturnCheck& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(source_type, source_id, return_date, bank_fee, bank_fee_account_id, customer_fee)
}
VQ_REPLY_DEFINE(ReturnCheckResult);

Status read_input(const json& j, PaymentApplication& v) {
  return FieldReader(j).required("invoice_id", v.invoice_id).required("amount", v.amount).status();
}






Status read_input(const json& j, ReturnCheck& v) {
  if (j.is_array()) {
    static constexpr const char* kKeys[] = {"source_type", "source_id",           "return_date",
                                            "bank_fee",    "bank_fee_account_id", "customer_fee"};
    if (j.size() != 6) return input_error("expected an array of 6 values");
    json object = json::object();
    for (std::size_t i = 0; i < 6; ++i) object[kKeys[i]] = j[i];
    return read_input(object, v);
  }
  return FieldReader(j)
      .required("source_type", v.source_type)
      .required("source_id", v.source_id)
      .required("return_date", v.return_date)
      .defaulted("bank_fee", v.bank_fee, 0.0)
      .optional("bank_fee_account_id", v.bank_fee_account_id)
      .defaulted("customer_fee", v.customer_fee, 0.0)
      .status();
}

VQ_JSON_FROM_INPUT(PaymentApplication)
VQ_JSON_FROM_INPUT(ReturnCheck)

}  // namespace velquorn::models
