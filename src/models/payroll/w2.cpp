/*
 * Defines the record code for W-2 data and submitter details, and the filing replies.
 */
#include "models/payroll/w2.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(Efw2Options)
VQ_REPLY_DEFINE(Efw2Result);
VQ_REPLY_DEFINE(Filing);

VQ_RECORD_DEFINE(W2Box12Entry)
VQ_RECORD_DEFINE(W2Box14Entry)
VQ_RECORD_DEFINE(W2Employee)
VQ_RECORD_DEFINE(W2Report)

}  // namespace velquorn::models
