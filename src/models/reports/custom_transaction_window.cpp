/*
 * Defines the replies for a stretch of the custom transaction report and its whole-report figures.
 */
#include "models/reports/custom_transaction_window.h"

#include "common/json_writer.h"
#include "models/json_io.h"
#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(CustomTransactionWindowRow);
VQ_REPLY_DEFINE(CustomTransactionWindow);

}  // namespace velquorn::models
