/*
 * Defines the header's declared replies and records; SsMedicareLines needs no entry because
 * Form941Data lists those inherited fields itself.
 */
#include "models/payroll/federal_returns.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(ScheduleB);
VQ_REPLY_DEFINE(Form941Data);
VQ_RECORD_DEFINE(Form941Adjustments)
VQ_REPLY_DEFINE(Form940Data);
VQ_RECORD_DEFINE(EfileMandateStatus)
VQ_RECORD_DEFINE(ReclassPeriod)
VQ_RECORD_DEFINE(UnresolvedPaycheck)
VQ_RECORD_DEFINE(WithholdingReclassNotice)
VQ_RECORD_DEFINE(WithholdingOwed)

}  // namespace velquorn::models
