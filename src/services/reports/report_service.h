#pragma once
// Financial reports. For now this module holds the fiscal-year start of a date and the revenue
// and expense balances of the current fiscal year that the chart of accounts shows.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/database.h"
#include "models/sales/customer.h"

namespace velquorn::report_service {

struct FiscalYearBalance {
  std::int64_t account_id = 0;
  double balance = 0;  // debit minus credit, to cents
};
struct FiscalYearBalances {
  std::string fiscal_year_start;  // YYYY-MM-01
  std::string as_of_date;
  std::vector<FiscalYearBalance> balances;
};
void to_json(json& j, const FiscalYearBalance& b);
void to_json(json& j, const FiscalYearBalances& b);

// The first day of the fiscal year holding the date, by the company's fiscal-year start month
// (1 when unset or unreadable, clamped to 1-12). Never fails.
std::string fiscal_year_start_date(db::Database& db, std::string_view as_of_date);

// Per revenue or expense account with lines dated from the fiscal-year start through the date,
// the sum of debits minus credits to cents. Only that period's lines are read.
Result<FiscalYearBalances> load_fiscal_year_balances(db::Database& db, std::string_view as_of_date);

}  // namespace velquorn::report_service

// ---- Listing reports: income by customer, vendor expenses, custom transactions, dashboard
// charts, project profitability and margins, payroll summary (bodies in report_listings.cpp).
namespace velquorn::report_service {

// The name a report shows for a customer: the display name, else "Unknown" (as the customer list
// shows such a customer), so a customer without any name never fails a report that lists
// customers. SQL over the customers alias `c`, for literal concatenation.
#define VQ_REPORT_CUSTOMER_NAME(c) "COALESCE(" VQ_CUSTOMER_DISPLAY_NAME(c) ", 'Unknown')"

struct CustomerIncome {
  std::int64_t customer_id = 0;
  std::string customer_name;
  std::int64_t invoice_count = 0;
  double total_invoiced = 0;
  double total_paid = 0;
  double outstanding = 0;
};
struct IncomeByCustomerReport {
  std::string start_date;
  std::string end_date;
  std::vector<CustomerIncome> customers;
  double total_income = 0;
  std::string basis;
};
void to_json(json& j, const CustomerIncome& r);
void to_json(json& j, const IncomeByCustomerReport& r);

Result<IncomeByCustomerReport> build_income_by_customer_accrual(db::Database& db,
                                                                std::string_view start,
                                                                std::string_view end);
Result<IncomeByCustomerReport> build_income_by_customer_cash(db::Database& db,
                                                             std::string_view start,
                                                             std::string_view end);
// Adds the period's standing sales receipts to `list`, per customer. The caller holds the lock.
Status merge_sales_receipts_by_customer(db::Connection& conn, std::string_view start,
                                        std::string_view end, std::vector<CustomerIncome>& list);

struct CustomTransactionRow {
  std::string entry_date;
  std::string account_number;
  std::string account_name;
  std::string description;
  std::string source_type;
  double debit = 0;
  double credit = 0;
  std::optional<std::string> class_name;
  std::string group;
};
struct CustomTransactionReport {
  std::string start_date;
  std::string end_date;
  // Every line of the period, which can be hundreds of thousands: kept in blocks, so growing
  // the list never holds two copies of it.
  std::deque<CustomTransactionRow> rows;
  double total_debit = 0;
  double total_credit = 0;
};
void to_json(json& j, const CustomTransactionRow& r);
void to_json(json& j, const CustomTransactionReport& r);

Result<CustomTransactionReport> build_custom_transaction_report(
    db::Database& db, std::string_view start, std::string_view end,
    std::optional<std::int64_t> account_id, const std::optional<std::string>& source_type,
    const std::optional<std::string>& group_by);

struct ProjectProfitability {
  std::int64_t project_id = 0;
  std::string project_name;
  double income = 0;
  double costs = 0;
  double profit = 0;
  std::int64_t invoice_count = 0;
  std::int64_t bill_count = 0;
  double unbilled_time = 0;
};
struct ProfitMarginLine {
  std::int64_t id = 0;
  std::optional<std::string> sku_or_code;
  std::string name;
  double unit_cost = 0;
  double units_sold = 0;
  double total_revenue = 0;
  double total_cost = 0;
  double gross_profit = 0;
  double profit_margin_pct = 0;
  std::string item_type;
};
struct ProfitMarginReport {
  std::string start_date;
  std::string end_date;
  std::vector<ProfitMarginLine> products;
  std::vector<ProfitMarginLine> services;
  double total_revenue = 0;
  double total_cost = 0;
  double total_profit = 0;
  double overall_margin_pct = 0;
};
void to_json(json& j, const ProjectProfitability& r);
void to_json(json& j, const ProfitMarginLine& r);
void to_json(json& j, const ProfitMarginReport& r);

Result<ProjectProfitability> build_project_profitability(db::Database& db,
                                                         std::int64_t project_id);
Result<ProfitMarginReport> build_profit_margin_report(db::Database& db, std::string_view start,
                                                      std::string_view end);

// The fifteen summed figures of a payroll summary line, shared by the employee lines and totals.
struct PayrollFigures {
  double regular_hours = 0;
  double overtime_hours = 0;
  double gross_pay = 0;
  double federal_tax = 0;
  double state_tax = 0;
  double social_security = 0;
  double medicare = 0;
  double other_deductions = 0;
  double total_deductions = 0;
  double net_pay = 0;
  double employer_taxes = 0;
  double retirement = 0;
  double employer_retirement = 0;
  double benefits = 0;
  double garnishments = 0;
};
struct PayrollSummaryEmployee {
  std::int64_t employee_id = 0;
  std::string employee_name;
  PayrollFigures figures;
};
using PayrollSummaryTotals = PayrollFigures;
struct PayrollSummaryPaycheck {
  std::int64_t payroll_item_id = 0;
  std::int64_t pay_run_id = 0;
  std::string pay_run_number;
  std::string pay_date;
  std::string employee_name;
  std::string paid_by;
  std::optional<std::string> check_number;
  std::optional<std::string> bank_account;
  double gross_pay = 0;
  double total_deductions = 0;
  double net_pay = 0;
};
struct PayrollSummary {
  std::string start_date;
  std::string end_date;
  std::vector<PayrollSummaryEmployee> employees;
  PayrollSummaryTotals totals;
  std::vector<PayrollSummaryPaycheck> paychecks;
};
void to_json(json& j, const PayrollFigures& r);
void to_json(json& j, const PayrollSummaryEmployee& r);
void to_json(json& j, const PayrollSummaryPaycheck& r);
void to_json(json& j, const PayrollSummary& r);

Result<PayrollSummary> build_payroll_summary(db::Database& db, std::string_view start,
                                             std::string_view end);

struct VendorExpenseRow {
  std::string date;
  std::string kind;
  std::optional<std::string> number;
  std::optional<std::string> memo;
  double amount = 0;
  double paid = 0;
  double outstanding = 0;
  std::optional<std::int64_t> bill_id;
  std::optional<std::int64_t> journal_entry_id;
  std::optional<std::int64_t> bank_account_id;
  std::optional<std::string> register_entry_type;
};
// A collected row with the vendor it belongs to; the transactions reply leaves the vendor out.
struct VendorExpenseItem {
  std::int64_t vendor_id = 0;
  std::string vendor_name;
  VendorExpenseRow row;
};
struct VendorExpenseTotals {
  std::int64_t vendor_id = 0;
  std::string vendor_name;
  std::int64_t bill_count = 0;
  double total_amount = 0;
  double paid_amount = 0;
  double outstanding = 0;
  std::int64_t other_count = 0;
  double other_amount = 0;
};
struct ExpenseByVendorReport {
  std::string start_date;
  std::string end_date;
  std::vector<VendorExpenseTotals> vendors;
  double total_expenses = 0;
  std::string basis;
};
void to_json(json& j, const VendorExpenseRow& r);
void to_json(json& j, const VendorExpenseTotals& r);
void to_json(json& j, const ExpenseByVendorReport& r);

// The part of a bill payment that is expense: the amount times the bill's expense-category cost
// groups over the bill's total (nothing for a total of half a cent or less). The caller holds
// the lock.
Result<double> payment_expense_share(db::Connection& conn, std::int64_t bill_id, double amount,
                                     double bill_total);
// Every expense row of the period on the basis, in collection order; with a vendor, only its rows.
Result<std::vector<VendorExpenseItem>> collect_vendor_expense_rows(
    db::Database& db, std::string_view start, std::string_view end, bool cash,
    std::optional<std::int64_t> vendor_id);
ExpenseByVendorReport summarise_vendor_expenses(std::string_view start, std::string_view end,
                                                const std::vector<VendorExpenseItem>& rows,
                                                bool cash);
Result<ExpenseByVendorReport> build_expense_by_vendor(db::Database& db, std::string_view start,
                                                      std::string_view end, bool cash);
// A vendor's rows by date, then kind, both as bytes; rows equal on both keep collection order.
Result<std::vector<VendorExpenseRow>> build_vendor_expense_transactions(db::Database& db,
                                                                        std::int64_t vendor_id,
                                                                        std::string_view start,
                                                                        std::string_view end,
                                                                        bool cash);

// An amount split by how late it is. The receivable and payable agings build these too; the
// dashboard sums stored open balances into them.
struct AgingBuckets {
  double current = 0;
  double days_1_30 = 0;
  double days_31_60 = 0;
  double days_61_90 = 0;
  double over_90 = 0;
  double total = 0;
};
void to_json(json& j, const AgingBuckets& r);

struct MonthlyRevenueExpense {
  std::string month;  // YYYY-MM
  double revenue = 0;
  double expenses = 0;
  double net = 0;
};
struct DashboardChartData {
  std::vector<MonthlyRevenueExpense> revenue_expenses;  // twelve months, oldest first
  AgingBuckets ar_aging;
  AgingBuckets ap_aging;
};
void to_json(json& j, const MonthlyRevenueExpense& r);
void to_json(json& j, const DashboardChartData& r);

// The last twelve months by the database's clock (UTC), the current month whole, and the open
// receivables and payables by age on today's local date. A failing read fails the whole call:
// a chart of zeros would pass for a company with nothing owed.
Result<DashboardChartData> build_dashboard_chart_data(db::Database& db, bool cash);

}  // namespace velquorn::report_service
