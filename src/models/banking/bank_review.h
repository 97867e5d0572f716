#pragma once
// The replies of the review of bank lines: an account's line counts, a journal entry proposed
// as a line's match, and the category suggested for a line.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct ReconciliationSummary {
  std::int32_t total = 0;
  std::int32_t unreconciled = 0;
  std::int32_t matched = 0;
  std::int32_t reconciled = 0;
  std::int32_t excluded = 0;
  double unreconciled_amount = 0;
};
VQ_REPLY(ReconciliationSummary, no_rows,
         VQ_OUT(total), VQ_OUT(unreconciled), VQ_OUT(matched), VQ_OUT(reconciled),
         VQ_OUT(excluded), VQ_OUT(unreconciled_amount));
struct TransactionMatch {
  std::int64_t bank_transaction_id = 0;
  std::int64_t journal_entry_id = 0;
  double confidence_score = 0;              // 0.3 to 1.0
  std::vector<std::string> match_reasons;  // amount, date, description, in that order
};
VQ_REPLY(TransactionMatch, no_rows,
         VQ_OUT(bank_transaction_id), VQ_OUT(journal_entry_id), VQ_OUT(confidence_score),
         VQ_OUT(match_reasons));
// From a rule (rule_id and rule_name set) or from the line's history (both null).
struct CategorySuggestion {
  std::int64_t category_account_id = 0;
  std::string category_account_name;
  std::optional<std::int64_t> customer_id;
  std::optional<std::int64_t> vendor_id;
  std::optional<std::int64_t> rule_id;
  std::optional<std::string> rule_name;
  std::optional<std::string> payee;
  std::optional<std::string> memo;
  std::optional<std::int64_t> class_id;
};
VQ_REPLY(CategorySuggestion, no_rows,
         VQ_OUT(category_account_id), VQ_OUT(category_account_name), VQ_OUT(customer_id),
         VQ_OUT(vendor_id), VQ_OUT(rule_id), VQ_OUT(rule_name), VQ_OUT(payee), VQ_OUT(memo),
         VQ_OUT(class_id));
}  // namespace velquorn::models
