/*
 * Pairs the header's reconciliation field lists with their defines; only WorksheetWindowRequest,
 * with defaults and an optional search, uses the RECORD form.
 */
#include "models/banking/reconciliation.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(BankReconciliation);
VQ_REPLY_DEFINE(ReconciliationLine);
VQ_REPLY_DEFINE(ReconciliationWorksheet);
VQ_REPLY_DEFINE(ReconciliationTick);
VQ_RECORD_DEFINE(WorksheetWindowRequest)
VQ_REPLY_DEFINE(WorksheetWindow);
VQ_REPLY_DEFINE(ReconciliationReport);

}  // namespace velquorn::models
