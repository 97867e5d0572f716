#include "models/sales/money_in.h"

#include "models/json_io.h"

namespace velquorn::models {

void to_json(json& nlohmann_json_j, const PaymentApplication& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(invoice_id, amount)
}
void to_json(json& nlohmann_json_j, const CreditUse& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(credit_id, invoice_id, amount)
}
void to_json(json& nlohmann_json_j, const NewReceivedPayment& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(customer_id, payment_date, amount, payment_method, reference_number,
              bank_account_id, to_undeposited_funds, notes, applications, credit_uses)
}
void to_json(json& nlohmann_json_j, const PayableInvoice& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, invoice_number, invoice_date, due_date, total, balance_due, foreign_currency)
}
void to_json(json& nlohmann_json_j, const SalesReceiptFilter& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(customer_id, start_date, end_date, include_void, page, per_page)
}
void to_json(json& nlohmann_json_j, const UndepositedItem& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(source_type, source_id, date, amount, payer, customer_id, reference,
              payment_method, document_number, notes)
}
void to_json(json& nlohmann_json_j, const DepositItemRef& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(source_type, source_id)
}
void to_json(json& nlohmann_json_j, const DepositFee& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(account_id, amount, memo, account_name)
}
void to_json(json& nlohmann_json_j, const NewDeposit& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(bank_account_id, deposit_date, memo, items, fees)
}
void to_json(json& nlohmann_json_j, const DepositItem& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, source_type, source_id, amount, payer, reference)
}
void to_json(json& nlohmann_json_j, const Deposit& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, deposit_number, bank_account_id, bank_account_name, deposit_date, memo, total,
              item_count, journal_entry_id, created_at, items, fee_total, fees)
}
void to_json(json& nlohmann_json_j, const ReturnCheck& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(source_type, source_id, return_date, bank_fee, bank_fee_account_id, customer_fee)
}
void to_json(json& nlohmann_json_j, const ReturnCheckResult& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(journal_entry_id, reopened_invoice_ids, fee_invoice_id, fee_invoice_number)
}

Status read_input(const json& j, PaymentApplication& v) {
  return FieldReader(j).required("invoice_id", v.invoice_id).required("amount", v.amount).status();
}
Status read_input(const json& j, CreditUse& v) {
  return FieldReader(j)
      .required("credit_id", v.credit_id)
      .required("invoice_id", v.invoice_id)
      .required("amount", v.amount)
      .status();
}
Status read_input(const json& j, NewReceivedPayment& v) {
  return FieldReader(j)
      .required("customer_id", v.customer_id)
      .required("payment_date", v.payment_date)
      .required("amount", v.amount)
      .optional("payment_method", v.payment_method)
      .optional("reference_number", v.reference_number)
      .optional("bank_account_id", v.bank_account_id)
      .defaulted("to_undeposited_funds", v.to_undeposited_funds, false)
      .optional("notes", v.notes)
      .defaulted("applications", v.applications, std::vector<PaymentApplication>{})
      .defaulted("credit_uses", v.credit_uses, std::vector<CreditUse>{})
      .status();
}
Status read_input(const json& j, SalesReceiptFilter& v) {
  return FieldReader(j)
      .optional("customer_id", v.customer_id)
      .optional("start_date", v.start_date)
      .optional("end_date", v.end_date)
      .defaulted("include_void", v.include_void, false)
      .optional("page", v.page)
      .optional("per_page", v.per_page)
      .status();
}
Status read_input(const json& j, DepositItemRef& v) {
  return FieldReader(j)
      .required("source_type", v.source_type)
      .required("source_id", v.source_id)
      .status();
}
Status read_input(const json& j, DepositFee& v) {
  return FieldReader(j)
      .required("account_id", v.account_id)
      .required("amount", v.amount)
      .optional("memo", v.memo)
      .optional("account_name", v.account_name)
      .status();
}
Status read_input(const json& j, NewDeposit& v) {
  return FieldReader(j)
      .required("bank_account_id", v.bank_account_id)
      .required("deposit_date", v.deposit_date)
      .optional("memo", v.memo)
      .required("items", v.items)
      .defaulted("fees", v.fees, std::vector<DepositFee>{})
      .status();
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
VQ_JSON_FROM_INPUT(CreditUse)
VQ_JSON_FROM_INPUT(NewReceivedPayment)
VQ_JSON_FROM_INPUT(SalesReceiptFilter)
VQ_JSON_FROM_INPUT(DepositItemRef)
VQ_JSON_FROM_INPUT(DepositFee)
VQ_JSON_FROM_INPUT(NewDeposit)
VQ_JSON_FROM_INPUT(ReturnCheck)

}  // namespace velquorn::models
