/*
 * Emits the conversions of three replies and two requests, none of them mapped from rows.
 */
#include "models/ledger/opening_balances.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(OpeningAccountBalance);
VQ_REPLY_DEFINE(OpeningDocument);
VQ_REPLY_DEFINE(OpeningBalances);
VQ_RECORD_DEFINE(OpeningInvoice)
VQ_RECORD_DEFINE(OpeningBill)

}  // namespace velquorn::models
