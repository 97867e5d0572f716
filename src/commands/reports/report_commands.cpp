#include "commands/reports/report_commands.h"

#include "app/command_table.h"
#include "db/database.h"

namespace velquorn {

namespace report_commands {

Result<report_service::FiscalYearBalances> get_fiscal_year_balances(db::Database& db,
                                                                     std::string as_of_date) {
  return report_service::load_fiscal_year_balances(db, as_of_date);
}

// -- Listing reports.

namespace {
// Only the exact word selects the cash basis; anything else, capitals included, is accrual.
// Stand-in until the reports share one basis rule.
bool stand_in_is_cash_basis(const std::optional<std::string>& basis) { return basis == "cash"; }
}  // namespace

Result<report_service::IncomeByCustomerReport> get_income_by_customer(
    db::Database& db, std::string start_date, std::string end_date,
    std::optional<std::string> basis) {
  return stand_in_is_cash_basis(basis)
             ? report_service::build_income_by_customer_cash(db, start_date, end_date)
             : report_service::build_income_by_customer_accrual(db, start_date, end_date);
}

Result<report_service::CustomTransactionReport> get_custom_transaction_report(
    db::Database& db, std::string start_date, std::string end_date,
    std::optional<std::int64_t> account_id, std::optional<std::string> source_type,
    std::optional<std::string> group_by) {
  return report_service::build_custom_transaction_report(db, start_date, end_date, account_id,
                                                         source_type, group_by);
}

Result<report_service::ProjectProfitability> get_project_profitability(db::Database& db,
                                                                       std::int64_t project_id) {
  return report_service::build_project_profitability(db, project_id);
}

Result<report_service::ProfitMarginReport> get_profit_margin_report(db::Database& db,
                                                                    std::string start_date,
                                                                    std::string end_date) {
  return report_service::build_profit_margin_report(db, start_date, end_date);
}

Result<report_service::ExpenseByVendorReport> get_expense_by_vendor(
    db::Database& db, std::string start_date, std::string end_date,
    std::optional<std::string> basis) {
  return report_service::build_expense_by_vendor(db, start_date, end_date,
                                                 stand_in_is_cash_basis(basis));
}

Result<std::vector<report_service::VendorExpenseRow>> get_vendor_expense_transactions(
    db::Database& db, std::int64_t vendor_id, std::string start_date, std::string end_date,
    std::optional<std::string> basis) {
  return report_service::build_vendor_expense_transactions(db, vendor_id, start_date, end_date,
                                                           stand_in_is_cash_basis(basis));
}

Result<report_service::DashboardChartData> get_dashboard_chart_data(
    db::Database& db, std::optional<std::string> basis) {
  return report_service::build_dashboard_chart_data(db, stand_in_is_cash_basis(basis));
}

Result<report_service::PayrollSummary> get_payroll_summary(db::Database& db,
                                                           std::string start_date,
                                                           std::string end_date) {
  return report_service::build_payroll_summary(db, start_date, end_date);
}

}  // namespace report_commands

namespace {
void register_listing_report_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::opt;
  namespace rc = report_commands;
  const auto db = app::state<db::Database>("db");
  table.add("get_income_by_customer", CommandKind::Async, &rc::get_income_by_customer, db,
            arg<std::string>("startDate"), arg<std::string>("endDate"),
            opt<std::string>("basis"));
  table.add("get_custom_transaction_report", CommandKind::Async,
            &rc::get_custom_transaction_report, db, arg<std::string>("startDate"),
            arg<std::string>("endDate"), opt<std::int64_t>("accountId"),
            opt<std::string>("sourceType"), opt<std::string>("groupBy"));
  table.add("get_project_profitability", CommandKind::Async, &rc::get_project_profitability, db,
            arg<std::int64_t>("projectId"));
  table.add("get_profit_margin_report", CommandKind::Async, &rc::get_profit_margin_report, db,
            arg<std::string>("startDate"), arg<std::string>("endDate"));
  table.add("get_expense_by_vendor", CommandKind::Async, &rc::get_expense_by_vendor, db,
            arg<std::string>("startDate"), arg<std::string>("endDate"),
            opt<std::string>("basis"));
  table.add("get_vendor_expense_transactions", CommandKind::Async,
            &rc::get_vendor_expense_transactions, db, arg<std::int64_t>("vendorId"),
            arg<std::string>("startDate"), arg<std::string>("endDate"),
            opt<std::string>("basis"));
  table.add("get_dashboard_chart_data", CommandKind::Async, &rc::get_dashboard_chart_data, db,
            opt<std::string>("basis"));
  table.add("get_payroll_summary", CommandKind::Async, &rc::get_payroll_summary, db,
            arg<std::string>("startDate"), arg<std::string>("endDate"));
}
}  // namespace

void register_report_commands(app::CommandTable& table) {
  register_listing_report_commands(table);
  table.add("get_fiscal_year_balances", app::CommandKind::Async,
            &report_commands::get_fiscal_year_balances, app::state<db::Database>("db"),
            app::arg<std::string>("asOfDate"));
}

}  // namespace velquorn
