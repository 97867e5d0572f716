#pragma once
// The report commands. For now: the current fiscal year's revenue and expense balances that the
// chart of accounts shows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "services/reports/report_service.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_report_commands(app::CommandTable& table);

namespace report_commands {

Result<report_service::FiscalYearBalances> get_fiscal_year_balances(db::Database& db,
                                                                     std::string as_of_date);

// -- Listing reports: income by customer, vendor expenses, custom transactions, dashboard,
// projects and margins, payroll summary.
Result<report_service::IncomeByCustomerReport> get_income_by_customer(
    db::Database& db, std::string start_date, std::string end_date,
    std::optional<std::string> basis);
Result<report_service::CustomTransactionReport> get_custom_transaction_report(
    db::Database& db, std::string start_date, std::string end_date,
    std::optional<std::int64_t> account_id, std::optional<std::string> source_type,
    std::optional<std::string> group_by);
Result<report_service::ProjectProfitability> get_project_profitability(db::Database& db,
                                                                       std::int64_t project_id);
Result<report_service::ProfitMarginReport> get_profit_margin_report(db::Database& db,
                                                                    std::string start_date,
                                                                    std::string end_date);
Result<report_service::ExpenseByVendorReport> get_expense_by_vendor(
    db::Database& db, std::string start_date, std::string end_date,
    std::optional<std::string> basis);
Result<std::vector<report_service::VendorExpenseRow>> get_vendor_expense_transactions(
    db::Database& db, std::int64_t vendor_id, std::string start_date, std::string end_date,
    std::optional<std::string> basis);
Result<report_service::DashboardChartData> get_dashboard_chart_data(
    db::Database& db, std::optional<std::string> basis);
Result<report_service::PayrollSummary> get_payroll_summary(db::Database& db,
                                                           std::string start_date,
                                                           std::string end_date);

}  // namespace report_commands
}  // namespace velquorn
