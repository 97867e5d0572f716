/*
 * Defines the replies for line counts, proposed matches and suggested categories.
 */
#include "models/banking/bank_review.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(ReconciliationSummary);
VQ_REPLY_DEFINE(TransactionMatch);
VQ_REPLY_DEFINE(CategorySuggestion);

}  // namespace velquorn::models
