#include "models/payroll/employee_records.h"

#include "models/json_io.h"
#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

Status read_input(const json& j, GarnishmentInput& in) {
  Garnishment& g = in.order;
  return FieldReader(j)
      .optional("id", in.id)
      .required("employee_id", g.employee_id)
      .required("garnishment_type", g.garnishment_type)
      .optional("description", g.description)
      .required("method", g.method)
      .required("amount", g.amount)
      .required("percent", g.percent)
      .required("max_percent", g.max_percent)
      .required("priority", g.priority)
      .required("is_active", g.is_active)
      .optional("created_at", g.created_at)
      .status();
}
VQ_JSON_FROM_INPUT(GarnishmentInput)

void to_json(json& j, const GarnishmentInput& in) {
  to_json(j, in.order);
  j["id"] = in.id;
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
