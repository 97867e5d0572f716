/*
 * Emits the code behind the listing reports' replies: each record that has a VQ_REPLY field list
 * in the header gets its VQ_REPLY_DEFINE here, once for the program. A record added there needs a
 * line here too.
 */
#include "models/reports/listings.h"

#include "common/json_writer.h"
#include "models/json_io.h"
#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(CustomTransactionRow);
VQ_REPLY_DEFINE(CustomTransactionReport);

VQ_REPLY_DEFINE(MonthlyRevenueExpense);

VQ_REPLY_DEFINE(DashboardChartData);

VQ_REPLY_DEFINE(CustomerIncome);

VQ_REPLY_DEFINE(IncomeByCustomerReport);

VQ_REPLY_DEFINE(PayrollFigures);

VQ_REPLY_DEFINE(PayrollSummaryEmployee);

VQ_REPLY_DEFINE(PayrollSummaryPaycheck);

VQ_REPLY_DEFINE(PayrollSummary);

VQ_REPLY_DEFINE(ProjectProfitability);

VQ_REPLY_DEFINE(ProfitMarginLine);

VQ_REPLY_DEFINE(ProfitMarginReport);

VQ_REPLY_DEFINE(VendorExpenseRow);

VQ_REPLY_DEFINE(VendorExpenseTotals);

VQ_REPLY_DEFINE(ExpenseByVendorReport);

}  // namespace velquorn::models
