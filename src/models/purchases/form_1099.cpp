/*
 * Defines the conversions for the 1099 records; only Form1099Settings is a VQ_RECORD, the others
 * are replies.
 */
#include "models/purchases/form_1099.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(Form1099Vendor);
VQ_REPLY_DEFINE(Form1099Report);
VQ_RECORD_DEFINE(Form1099Settings)
VQ_REPLY_DEFINE(Form1099Account);
VQ_REPLY_DEFINE(Form1099Accounts);
VQ_REPLY_DEFINE(SubcontractorRow);

}  // namespace velquorn::models
