/*
 * Expands the reply definitions for both trial balance types.
 */
#include "models/ledger/trial_balance.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(LedgerTrialBalanceEntry);
VQ_REPLY_DEFINE(LedgerTrialBalance);

}  // namespace velquorn::models
