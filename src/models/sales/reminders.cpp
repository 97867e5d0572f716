/*
 * Defines the reply code for the late fee, waiver and reminder results.
 */
#include "models/sales/reminders.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(LateFeeResult);
VQ_REPLY_DEFINE(LateFeeRunResult);
VQ_REPLY_DEFINE(WaiveResult);
VQ_REPLY_DEFINE(ReminderResult);
VQ_REPLY_DEFINE(ReminderRunResult);

}  // namespace velquorn::models
