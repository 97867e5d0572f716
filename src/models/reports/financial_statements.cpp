/*
 * Defines the reply of each statement type declared in the header, the line types as well as the
 * reports that hold those lines in vectors.
 */
#include "models/reports/financial_statements.h"

#include "common/json_writer.h"
#include "models/json_io.h"
#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(FiscalYearBalance);

VQ_REPLY_DEFINE(FiscalYearBalances);

VQ_REPLY_DEFINE(ReportLine);

VQ_REPLY_DEFINE(ProfitLossReport);

VQ_REPLY_DEFINE(TrialBalanceLine);

VQ_REPLY_DEFINE(TrialBalance);

VQ_REPLY_DEFINE(AdjustedTrialBalanceLine);

VQ_REPLY_DEFINE(AdjustedTrialBalance);

VQ_REPLY_DEFINE(BalanceSheetReport);

VQ_REPLY_DEFINE(CashFlowLine);

VQ_REPLY_DEFINE(CashFlowReport);

}  // namespace velquorn::models
