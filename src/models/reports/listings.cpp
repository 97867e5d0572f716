#include "models/reports/listings.h"

#include "common/json_writer.h"
#include "models/json_io.h"
#include "models/record_io.h"

namespace velquorn::models {

void to_json(json& nlohmann_json_j, const CustomTransactionRow& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(entry_date, account_number, account_name, description, source_type, debit, credit,
              class_name, group)
}

void to_json(json& nlohmann_json_j, const CustomTransactionReport& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(start_date, end_date, rows, total_debit, total_credit)
}

VQ_JSON_WRITER(CustomTransactionRow, entry_date, account_number, account_name, description,
               source_type, debit, credit, class_name, group)

VQ_JSON_WRITER(CustomTransactionReport, start_date, end_date, rows, total_debit, total_credit)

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
