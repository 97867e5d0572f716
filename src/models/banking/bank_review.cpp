#include "models/banking/bank_review.h"

#include "models/json_io.h"

namespace velquorn::models {

void to_json(json& nlohmann_json_j, const ReconciliationSummary& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(total, unreconciled, matched, reconciled, excluded, unreconciled_amount)
}

void to_json(json& nlohmann_json_j, const TransactionMatch& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(bank_transaction_id, journal_entry_id, confidence_score, match_reasons)
}

void to_json(json& nlohmann_json_j, const CategorySuggestion& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(category_account_id, category_account_name, customer_id, vendor_id, rule_id,
              rule_name, payee, memo, class_id)
}

}  // namespace velquorn::models
