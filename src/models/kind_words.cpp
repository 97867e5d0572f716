#include "models/kind_words.h"

#include "common/text.h"
#include "models/banking/bank_account.h"
#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

SalesOrderStatus parse_sales_order_status(std::string_view text) {
  return match_word(text, kSalesOrderStatusWords, SalesOrderStatus::Open);
}
PurchaseOrderStatus parse_purchase_order_status(std::string_view text) {
  return match_word(unicode::to_lower(text), kPurchaseOrderStatusWords, PurchaseOrderStatus::Draft);
}
BillStatus parse_bill_status(std::string_view text) {
  return match_word(unicode::to_lower(text), kBillStatusWords, BillStatus::Unpaid);
}
BankAccountType parse_bank_account_type(std::string_view text) {
  const std::string lower = unicode::to_lower(text);
  if (lower == "credit" || lower == "creditcard") return BankAccountType::CreditCard;
  return match_word(lower, kBankAccountTypeWords, BankAccountType::Other);
}
ReconciliationStatus parse_reconciliation_status(std::string_view text) {
  return match_word(unicode::to_lower(text), kReconciliationStatusWords,
                    ReconciliationStatus::Unreconciled);
}
MileageStatus parse_mileage_status(std::string_view text) {
  return match_word(text, kMileageStatusWords, MileageStatus::Pending);
}
ReceiptStatus parse_receipt_status(std::string_view text) {
  return match_word(unicode::to_lower(text), kReceiptStatusWords, ReceiptStatus::Pending);
}
StateTaxType parse_state_tax_type(std::string_view text) {
  return match_word(unicode::to_lower(text), kStateTaxTypeWords, StateTaxType::FlatRate);
}

#define VQ_DEFINE_KIND_WORD(Kind, words, parse)                                           \
  std::string_view as_str(Kind k) { return word_of(k, words); }                           \
  void to_json(json& j, Kind k) { j = as_str(k); }                                        \
  Status read_input(const json& j, Kind& out) {                                           \
    std::string text;                                                                     \
    if (auto r = read_input(j, text); !r) return r;                                       \
    out = parse(text);                                                                    \
    return {};                                                                            \
  }                                                                                       \
  VQ_JSON_FROM_INPUT(Kind)

VQ_DEFINE_KIND_WORD(StateTaxType, kStateTaxTypeWords, parse_state_tax_type)
VQ_DEFINE_KIND_WORD(BankAccountType, kBankAccountTypeWords, parse_bank_account_type)
#undef VQ_DEFINE_KIND_WORD

std::string_view as_str(SalesOrderStatus k) { return word_of(k, kSalesOrderStatusWords); }
std::string_view as_str(PurchaseOrderStatus k) { return word_of(k, kPurchaseOrderStatusWords); }
std::string_view as_str(BillStatus k) { return word_of(k, kBillStatusWords); }
std::string_view as_str(ReconciliationStatus k) { return word_of(k, kReconciliationStatusWords); }
std::string_view as_str(ReceiptStatus k) { return word_of(k, kReceiptStatusWords); }

// A trip's status arrives from the page as one of its three words; any other is refused, while
// a stored word other than those reads as pending (parse_mileage_status).
std::string_view as_str(MileageStatus k) { return word_of(k, kMileageStatusWords); }
void to_json(json& j, MileageStatus k) { j = as_str(k); }
Status read_input(const json& j, MileageStatus& out) {
  return read_word_strict(j, kMileageStatusWords, out);
}
VQ_JSON_FROM_INPUT(MileageStatus)

Result<double> read_bank_account_balance(const db::Statement& st) {
  return read_bank_account_balance_column(st, "live_balance");
}

}  // namespace velquorn::models
