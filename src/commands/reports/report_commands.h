#pragma once
// The report commands: the current fiscal year's revenue and expense balances that the chart of
// accounts shows, the financial statements, and the tax reporting (1099s, tax lines, the tax
// summary).
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "common/json_text.h"
#include "models/purchases/form_1099.h"
#include "models/purchases/vendor.h"
#include "models/reports/custom_transaction_window.h"
#include "models/reports/general_ledger.h"
#include "services/reports/comparative_report_service.h"
#include "services/reports/location_report_service.h"
#include "services/reports/general_ledger_window.h"
#include "services/reports/report_service.h"
#include "services/reports/tax_line_service.h"
#include "services/reports/tax_summary_service.h"

namespace velquorn {

void register_report_commands(app::CommandTable& table);

namespace report_commands {

Result<report_service::ProfitLossReport> get_profit_loss(db::Database& db, std::string start_date,
                                                         std::string end_date,
                                                         std::optional<std::string> basis);
Result<report_service::BalanceSheetReport> get_balance_sheet(db::Database& db, std::string as_of_date,
                                                             std::optional<std::string> basis);
// The whole report, or with a window that stretch of the screen's rows; written as text without a
// tree of it.
// The asked window of the screen's rows, or without one the whole period's report.
using GeneralLedgerReply = JsonTextOf<std::variant<models::GeneralLedgerWindow, models::GeneralLedgerReport>>;
Result<GeneralLedgerReply> get_general_ledger(db::Database& db, std::string start_date, std::string end_date,
                                              std::optional<std::int64_t> account_id,
                                              std::optional<bool> collapse_reversals,
                                              std::optional<report_service::RowWindow> window);
Result<comparative_report_service::ComparativeReport> get_comparative_balance_sheet(
    db::Database& db, std::string as_of_date, std::optional<std::int64_t> years_back,
    std::optional<std::string> basis);
Result<comparative_report_service::ComparativeReport> get_comparative_profit_loss(
    db::Database& db, std::string start_date, std::string end_date, std::string mode,
    std::optional<std::string> basis, std::optional<std::int64_t> class_id);
Result<location_report_service::LocationProfitLossReport> get_profit_loss_by_location(
    db::Database& db, std::string start_date, std::string end_date, std::optional<std::string> basis);
// -- Listing reports: income by customer, vendor expenses, custom transactions, dashboard,
// projects and margins, payroll summary.
Result<report_service::IncomeByCustomerReport> get_income_by_customer(
    db::Database& db, std::string start_date, std::string end_date,
    std::optional<std::string> basis);
// The whole report written as it is read, or with a window that stretch of the screen's rows.
using CustomTransactionReply =
    JsonTextOf<std::variant<models::CustomTransactionWindow, models::CustomTransactionReport>>;
Result<CustomTransactionReply> get_custom_transaction_report(
    db::Database& db, std::string start_date, std::string end_date,
    std::optional<std::int64_t> account_id, std::optional<std::string> source_type,
    std::optional<std::string> group_by, std::optional<report_service::RowWindow> window);
Result<report_service::ExpenseByVendorReport> get_expense_by_vendor(
    db::Database& db, std::string start_date, std::string end_date,
    std::optional<std::string> basis);
Result<std::vector<report_service::VendorExpenseRow>> get_vendor_expense_transactions(
    db::Database& db, std::int64_t vendor_id, std::string start_date, std::string end_date,
    std::optional<std::string> basis);
Result<report_service::DashboardChartData> get_dashboard_chart_data(
    db::Database& db, std::optional<std::string> basis);

// -- Tax reporting.
Result<tax_line_service::TaxForm> get_tax_form(db::Database& db, std::optional<std::string> form);
Result<tax_summary_service::TaxSummary> get_tax_summary(db::Database& db, std::string form,
                                                        std::string start_date, std::string end_date,
                                                        std::optional<std::string> basis);

}  // namespace report_commands
}  // namespace velquorn
