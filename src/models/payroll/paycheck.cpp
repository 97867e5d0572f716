/*
 * Splits an allocation's hourly rates into cash and plan parts, and defines the paycheck records'
 * code.
 */
#include "models/payroll/paycheck.h"

#include "models/json_io.h"
#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

// Base 30 with health 5 as cash and pension 4 to a plan gives 35 here.
double WageAllocationInput::cash_rate() const {
  return base_rate + (health_welfare_as_cash ? health_welfare_rate : 0) +
         (pension_as_cash ? pension_rate : 0) + (training_as_cash ? training_rate : 0) +
         (other_fringe_as_cash ? other_fringe_rate : 0);
}

// Takes the opposite branch of each flag and leaves out the base, so each fringe counts in exactly
// one rate.
double WageAllocationInput::plan_rate() const {
  return (health_welfare_as_cash ? 0 : health_welfare_rate) + (pension_as_cash ? 0 : pension_rate) +
         (training_as_cash ? 0 : training_rate) + (other_fringe_as_cash ? 0 : other_fringe_rate);
}

VQ_RECORD_DEFINE(PayrollInput)
VQ_REPLY_DEFINE(Garnishment);
VQ_RECORD_DEFINE(PayrollItemSplit)
VQ_REPLY_DEFINE(PtoLedgerEntry);
VQ_RECORD_DEFINE(PayRunFilter)
VQ_REPLY_DEFINE(PayRunListRow);
VQ_REPLY_DEFINE(PayrollLocalTax);
VQ_REPLY_DEFINE(LocalTaxSummaryLine);

}  // namespace velquorn::models
