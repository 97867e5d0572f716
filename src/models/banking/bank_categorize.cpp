#include "models/banking/bank_categorize.h"

#include "models/json_io.h"

namespace velquorn::models {

void to_json(json& nlohmann_json_j, const CategorySplit& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(account_id, amount, class_id, location_id, memo)
}

Status read_input(const json& j, CategorySplit& s) {
  return FieldReader(j)
      .required("account_id", s.account_id)
      .required("amount", s.amount)
      .optional("class_id", s.class_id)
      .optional("location_id", s.location_id)
      .optional("memo", s.memo)
      .status();
}

VQ_JSON_FROM_INPUT(CategorySplit)

void to_json(json& nlohmann_json_j, const CategorizeTransactionRequest& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(bank_transaction_id, category_account_id, customer_id, vendor_id, payee, memo,
              class_id, location_id, splits)
}

Status read_input(const json& j, CategorizeTransactionRequest& r) {
  return FieldReader(j)
      .required("bank_transaction_id", r.bank_transaction_id)
      .defaulted("category_account_id", r.category_account_id, std::int64_t{0})
      .optional("customer_id", r.customer_id)
      .optional("vendor_id", r.vendor_id)
      .optional("payee", r.payee)
      .optional("memo", r.memo)
      .optional("class_id", r.class_id)
      .optional("location_id", r.location_id)
      .defaulted("splits", r.splits, std::vector<CategorySplit>{})
      .status();
}

VQ_JSON_FROM_INPUT(CategorizeTransactionRequest)

void to_json(json& nlohmann_json_j, const CategorizeTransferRequest& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(bank_transaction_id, other_bank_account_id, memo)
}

Status read_input(const json& j, CategorizeTransferRequest& r) {
  return FieldReader(j)
      .required("bank_transaction_id", r.bank_transaction_id)
      .required("other_bank_account_id", r.other_bank_account_id)
      .optional("memo", r.memo)
      .status();
}

VQ_JSON_FROM_INPUT(CategorizeTransferRequest)

}  // namespace velquorn::models
