#include "models/payroll/employee_records.h"

#include "models/json_io.h"
#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(GarnishmentInput)

Garnishment GarnishmentInput::order() const {
  Garnishment g;
  static_cast<GarnishmentTerms&>(g) = *this;
  return g;
}

VQ_RECORD_DEFINE(PriorPayroll)
VQ_RECORD_DEFINE(TaxPayment)
VQ_RECORD_DEFINE(TaxPaymentFilter)
VQ_REPLY_DEFINE(TaxLiabilityPeriod);
VQ_REPLY_DEFINE(TaxLiabilitySummary);
VQ_REPLY_DEFINE(VoidedPaycheck);
VQ_RECORD_DEFINE(TerminationRequest)
VQ_REPLY_DEFINE(FinalPayPlan);
VQ_REPLY_DEFINE(NewHireReportRow);
VQ_RECORD_DEFINE(WorkersCompClass)
VQ_REPLY_DEFINE(WorkersCompReportLine);
VQ_REPLY_DEFINE(WorkersCompReport);

}  // namespace velquorn::models
