/*
 * Defines the records and replies declared in the header, plus the conversion of garnishment input
 * to an order and the period-end check that TaxPayment input runs through.
 */
#include "models/payroll/employee_records.h"

#include "common/field_words.h"
#include "models/json_io.h"
#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(GarnishmentInput)

Garnishment GarnishmentInput::order() const {
  Garnishment g;
  // Assigns through the shared base, so the terms are copied and the optional input id is left
  // behind.
  static_cast<GarnishmentTerms&>(g) = *this;
  return g;
}

VQ_RECORD_DEFINE(PriorPayroll)
Status read_period_end(const json& v, Date& out) {
  if (auto r = read_date_text(v, out); !r) return r;
  // Empty text passes before the date test; "2024-02-30x" would fail it, with out already holding
  // the refused text.
  if (out.empty() || field_words::is_date(out)) return {};
  return input_error(field_words::not_a_date("period_end", out));
}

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
