/*
 * Defines the records for posting a bank line by category, split or transfer.
 */
#include "models/banking/bank_categorize.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(CategorySplit)
VQ_RECORD_DEFINE(CategorizeTransactionRequest)
VQ_RECORD_DEFINE(CategorizeTransferRequest)

}  // namespace velquorn::models
