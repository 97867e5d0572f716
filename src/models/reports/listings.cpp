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

void to_json(json& j, const PayrollSummaryEmployee& r) {
  json figures = r.figures;
  j = json::object();
  j["employee_id"] = r.employee_id;
  j["employee_name"] = r.employee_name;
  for (auto& [key, value] : figures.items()) j[key] = value;
}

VQ_REPLY_DEFINE(PayrollSummaryPaycheck);

VQ_REPLY_DEFINE(PayrollSummary);

VQ_REPLY_DEFINE(ProjectProfitability);

VQ_REPLY_DEFINE(ProfitMarginLine);

VQ_REPLY_DEFINE(ProfitMarginReport);

VQ_REPLY_DEFINE(VendorExpenseRow);

VQ_REPLY_DEFINE(VendorExpenseTotals);

VQ_REPLY_DEFINE(ExpenseByVendorReport);

}  // namespace velquorn::models
