#include "models/payroll/paycheck.h"

#include "models/json_io.h"
#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

double WageAllocationInput::cash_rate() const {
  return base_rate + (health_welfare_as_cash ? health_welfare_rate : 0) +
         (pension_as_cash ? pension_rate : 0) + (training_as_cash ? training_rate : 0) +
         (other_fringe_as_cash ? other_fringe_rate : 0);
}

double WageAllocationInput::plan_rate() const {
  return (health_welfare_as_cash ? 0 : health_welfare_rate) + (pension_as_cash ? 0 : pension_rate) +
         (training_as_cash ? 0 : training_rate) + (other_fringe_as_cash ? 0 : other_fringe_rate);
}

// The page may send a null list of allocations for none: it is read as left out.
Status read_input(const json& j, PayrollInput& in) {
  if (j.is_object()) {
    if (auto it = j.find("wage_allocations"); it != j.end() && it->is_null()) {
      json without = j;
      without.erase("wage_allocations");
      return record::read(without, in);
    }
  }
  return record::read(j, in);
}
VQ_RECORD_DEFINE_OWN_READER(PayrollInput)
VQ_REPLY_DEFINE(Garnishment);
VQ_RECORD_DEFINE(PayrollItemSplit)
VQ_REPLY_DEFINE(PtoLedgerEntry);
VQ_RECORD_DEFINE(PayRunFilter)
VQ_REPLY_DEFINE(PayRunListRow);
VQ_REPLY_DEFINE(PayrollLocalTax);
VQ_REPLY_DEFINE(LocalTaxSummaryLine);

}  // namespace velquorn::models
