/*
 * Defines the ledger's replies; the outline types have none, as they are not declared for writing.
 */
#include "models/reports/general_ledger.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(GeneralLedgerEntry);
VQ_REPLY_DEFINE(GeneralLedgerAccount);
VQ_REPLY_DEFINE(GeneralLedgerReport);

// A record, not a reply, because the screen sends it.
VQ_RECORD_DEFINE(RowWindow)
VQ_REPLY_DEFINE(GeneralLedgerRow);
VQ_REPLY_DEFINE(GeneralLedgerWindow);

}  // namespace velquorn::models
