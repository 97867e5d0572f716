#include "models/kind_words.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

std::string lower_for_words(std::string_view text) {
  // Every word compared against is lower-case ASCII, so what matters is which texts lower-case
  // to ASCII letters. Under the full Unicode case mapping those are the ASCII capitals and one
  // more character, KELVIN SIGN (U+212A), which lower-cases to "k". Any other character outside
  // ASCII lower-cases to something outside ASCII and can never match, so it is kept as it is.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch >= 'A' && ch <= 'Z') {
      out += static_cast<char>(ch + 32);
    } else if (text.substr(i, 3) == "\xE2\x84\xAA") {
      out += 'k';
      i += 2;
    } else {
      out += ch;
    }
  }
  return out;
}

SalesOrderStatus parse_sales_order_status(std::string_view text) {
  return match_word(text, kSalesOrderStatusWords, SalesOrderStatus::Open);
}
PurchaseOrderStatus parse_purchase_order_status(std::string_view text) {
  return match_word(lower_for_words(text), kPurchaseOrderStatusWords, PurchaseOrderStatus::Draft);
}
BillStatus parse_bill_status(std::string_view text) {
  return match_word(lower_for_words(text), kBillStatusWords, BillStatus::Unpaid);
}
BankAccountType parse_bank_account_type(std::string_view text) {
  const std::string lower = lower_for_words(text);
  if (lower == "credit" || lower == "creditcard") return BankAccountType::CreditCard;
  return match_word(lower, kBankAccountTypeWords, BankAccountType::Other);
}
ReconciliationStatus parse_reconciliation_status(std::string_view text) {
  return match_word(lower_for_words(text), kReconciliationStatusWords,
                    ReconciliationStatus::Unreconciled);
}
MileageStatus parse_mileage_status(std::string_view text) {
  return match_word(text, kMileageStatusWords, MileageStatus::Pending);
}
ReceiptStatus parse_receipt_status(std::string_view text) {
  return match_word(lower_for_words(text), kReceiptStatusWords, ReceiptStatus::Pending);
}
SalesTaxFilingStatus parse_sales_tax_filing_status(std::string_view text) {
  return match_word(lower_for_words(text), kSalesTaxFilingStatusWords,
                    SalesTaxFilingStatus::Draft);
}
JurisdictionType parse_jurisdiction_type(std::string_view text) {
  return match_word(lower_for_words(text), kJurisdictionTypeWords, JurisdictionType::State);
}
FilingFrequency parse_filing_frequency(std::string_view text) {
  return match_word(lower_for_words(text), kFilingFrequencyWords, FilingFrequency::Monthly);
}
StateTaxType parse_state_tax_type(std::string_view text) {
  return match_word(lower_for_words(text), kStateTaxTypeWords, StateTaxType::FlatRate);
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

VQ_DEFINE_KIND_WORD(SalesOrderStatus, kSalesOrderStatusWords, parse_sales_order_status)
VQ_DEFINE_KIND_WORD(PurchaseOrderStatus, kPurchaseOrderStatusWords, parse_purchase_order_status)
VQ_DEFINE_KIND_WORD(BillStatus, kBillStatusWords, parse_bill_status)
VQ_DEFINE_KIND_WORD(BankAccountType, kBankAccountTypeWords, parse_bank_account_type)
VQ_DEFINE_KIND_WORD(ReconciliationStatus, kReconciliationStatusWords, parse_reconciliation_status)
VQ_DEFINE_KIND_WORD(MileageStatus, kMileageStatusWords, parse_mileage_status)
VQ_DEFINE_KIND_WORD(ReceiptStatus, kReceiptStatusWords, parse_receipt_status)
VQ_DEFINE_KIND_WORD(SalesTaxFilingStatus, kSalesTaxFilingStatusWords,
                    parse_sales_tax_filing_status)
VQ_DEFINE_KIND_WORD(JurisdictionType, kJurisdictionTypeWords, parse_jurisdiction_type)
VQ_DEFINE_KIND_WORD(FilingFrequency, kFilingFrequencyWords, parse_filing_frequency)
VQ_DEFINE_KIND_WORD(StateTaxType, kStateTaxTypeWords, parse_state_tax_type)
#undef VQ_DEFINE_KIND_WORD

Result<double> read_bank_account_balance(const db::Statement& st) {
  if (auto live = rows::amount(st, "live_balance")) return *live;
  return rows::amount(st, "current_balance");
}

}  // namespace velquorn::models
