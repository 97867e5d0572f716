/*
 * Holds the finished figures of the listing reports as plain structs, ready to be sent. A report
 * nests its rows and carries its period and totals beside them; the field lists that follow the
 * structs name what is sent and in which order. No member computes or checks anything, so the code
 * that fills a report must keep rows, totals and derived figures in step. Numbers start at 0, so a
 * report with no rows still holds valid totals.
 */
#pragma once
// The listing reports' records: income by customer, custom transactions, project profitability
// and margins, the payroll summary, vendor expenses and the dashboard's charts.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"
#include "models/reports/agings.h"

namespace velquorn::models {

struct CustomerIncome {
  std::int64_t customer_id = 0;
  std::string customer_name;
  std::int64_t invoice_count = 0;
  double total_invoiced = 0;
  double total_paid = 0;
  double outstanding = 0;
};

struct IncomeByCustomerReport {
  Date start_date;
  Date end_date;
  std::vector<CustomerIncome> customers;
  double total_income = 0;
  std::string basis;
};
VQ_REPLY(CustomerIncome, no_rows, VQ_OUT(customer_id), VQ_OUT(customer_name), VQ_OUT(invoice_count),
         VQ_OUT(total_invoiced), VQ_OUT(total_paid), VQ_OUT(outstanding));
VQ_REPLY(IncomeByCustomerReport, no_rows, VQ_OUT(start_date), VQ_OUT(end_date), VQ_OUT(customers),
         VQ_OUT(total_income), VQ_OUT(basis));

struct CustomTransactionRow {
  Date entry_date;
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
  Date start_date;
  Date end_date;
  // Every line of the period, which can be hundreds of thousands: kept in blocks, so growing
  // the list never holds two copies of it.
  std::deque<CustomTransactionRow> rows;
  double total_debit = 0;
  double total_credit = 0;
};
VQ_REPLY(CustomTransactionRow, no_rows, VQ_OUT(entry_date), VQ_OUT(account_number),
         VQ_OUT(account_name), VQ_OUT(description), VQ_OUT(source_type), VQ_OUT(debit),
         VQ_OUT(credit), VQ_OUT(class_name), VQ_OUT(group));
VQ_REPLY(CustomTransactionReport, no_rows, VQ_OUT(start_date), VQ_OUT(end_date), VQ_OUT(rows),
         VQ_OUT(total_debit), VQ_OUT(total_credit));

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

// Serves both lists of ProfitMarginReport, products and services, so a field added here belongs to
// both. item_type goes with the line and lets it be told apart once taken out of its list.
struct ProfitMarginLine {
  std::int64_t id = 0;
  std::optional<std::string> sku_or_code;
  std::string name;
  double unit_cost = 0;
  double units_sold = 0;
  double total_revenue = 0;
  double total_cost = 0;
  double gross_profit = 0;
  // With no revenue there is no ratio: 0.0 / 0.0 is NaN, which JSON cannot hold, so such a line
  // needs a plain number like the initial 0.
  double profit_margin_pct = 0;
  std::string item_type;
};

struct ProfitMarginReport {
  Date start_date;
  Date end_date;
  std::vector<ProfitMarginLine> products;
  std::vector<ProfitMarginLine> services;
  double total_revenue = 0;
  double total_cost = 0;
  double total_profit = 0;
  // Not the mean of the lines' percentages: a profit of 50 on 100 and of 90 on 900 are 50 and 10
  // percent, mean 30, but together 140 on 1000, which is 14 percent.
  double overall_margin_pct = 0;
};
VQ_REPLY(ProjectProfitability, no_rows, VQ_OUT(project_id), VQ_OUT(project_name), VQ_OUT(income),
         VQ_OUT(costs), VQ_OUT(profit), VQ_OUT(invoice_count), VQ_OUT(bill_count),
         VQ_OUT(unbilled_time));
VQ_REPLY(ProfitMarginLine, no_rows, VQ_OUT(id), VQ_OUT(sku_or_code), VQ_OUT(name),
         VQ_OUT(unit_cost), VQ_OUT(units_sold), VQ_OUT(total_revenue), VQ_OUT(total_cost),
         VQ_OUT(gross_profit), VQ_OUT(profit_margin_pct), VQ_OUT(item_type));
VQ_REPLY(ProfitMarginReport, no_rows, VQ_OUT(start_date), VQ_OUT(end_date), VQ_OUT(products),
         VQ_OUT(services), VQ_OUT(total_revenue), VQ_OUT(total_cost), VQ_OUT(total_profit),
         VQ_OUT(overall_margin_pct));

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

// An employee's line: its id and name, then its figures in one flat object.
struct PayrollSummaryEmployee : PayrollFigures {
  // The figures come from the base, so code that adds up PayrollFigures can take an employee line
  // as it is.
  std::int64_t employee_id = 0;
  std::string employee_name;
};

using PayrollSummaryTotals = PayrollFigures;

// One paycheck of the period. It carries the employee's name but no employee_id, so it cannot be
// matched to an employee line by id.
struct PayrollSummaryPaycheck {
  std::int64_t payroll_item_id = 0;
  std::int64_t pay_run_id = 0;
  std::string pay_run_number;
  Date pay_date;
  std::string employee_name;
  std::string paid_by;
  std::optional<std::string> check_number;
  std::optional<std::string> bank_account;
  double gross_pay = 0;
  double total_deductions = 0;
  double net_pay = 0;
};

struct PayrollSummary {
  Date start_date;
  Date end_date;
  std::vector<PayrollSummaryEmployee> employees;
  PayrollSummaryTotals totals;
  std::vector<PayrollSummaryPaycheck> paychecks;
};
// Names the figures once; VQ_GROUP brings them into the two lists below. A figure added to the
// struct is named here alone, and the totals and employee lines then stay alike.
VQ_FIELDS(PayrollFigures, VQ_OUT(regular_hours), VQ_OUT(overtime_hours), VQ_OUT(gross_pay),
          VQ_OUT(federal_tax), VQ_OUT(state_tax), VQ_OUT(social_security), VQ_OUT(medicare),
          VQ_OUT(other_deductions), VQ_OUT(total_deductions), VQ_OUT(net_pay),
          VQ_OUT(employer_taxes), VQ_OUT(retirement), VQ_OUT(employer_retirement), VQ_OUT(benefits),
          VQ_OUT(garnishments));
VQ_REPLY(PayrollFigures, no_rows, VQ_GROUP(PayrollFigures));
// Id and name are listed before the group although the base's members come first in the object:
// the list sets the written order, not the memory layout.
VQ_REPLY(PayrollSummaryEmployee, no_rows, VQ_OUT(employee_id), VQ_OUT(employee_name),
         VQ_GROUP(PayrollFigures));
VQ_REPLY(PayrollSummaryPaycheck, no_rows, VQ_OUT(payroll_item_id), VQ_OUT(pay_run_id),
         VQ_OUT(pay_run_number), VQ_OUT(pay_date), VQ_OUT(employee_name), VQ_OUT(paid_by),
         VQ_OUT(check_number), VQ_OUT(bank_account), VQ_OUT(gross_pay), VQ_OUT(total_deductions),
         VQ_OUT(net_pay));
VQ_REPLY(PayrollSummary, no_rows, VQ_OUT(start_date), VQ_OUT(end_date), VQ_OUT(employees),
         VQ_OUT(totals), VQ_OUT(paychecks));

// One shape for rows of differing origin. The optional ids tell which record a row leads back to;
// nothing in the type requires exactly one of them to be set, so test each before use.
struct VendorExpenseRow {
  Date date;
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
  // Kept whole as a member, so it can be handed on without the vendor. The item itself has no
  // field list; the row has its own.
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
  Date start_date;
  Date end_date;
  std::vector<VendorExpenseTotals> vendors;
  double total_expenses = 0;
  std::string basis;
};
VQ_REPLY(VendorExpenseRow, no_rows, VQ_OUT(date), VQ_OUT(kind), VQ_OUT(number), VQ_OUT(memo),
         VQ_OUT(amount), VQ_OUT(paid), VQ_OUT(outstanding), VQ_OUT(bill_id),
         VQ_OUT(journal_entry_id), VQ_OUT(bank_account_id), VQ_OUT(register_entry_type));
VQ_REPLY(VendorExpenseTotals, no_rows, VQ_OUT(vendor_id), VQ_OUT(vendor_name), VQ_OUT(bill_count),
         VQ_OUT(total_amount), VQ_OUT(paid_amount), VQ_OUT(outstanding), VQ_OUT(other_count),
         VQ_OUT(other_amount));
VQ_REPLY(ExpenseByVendorReport, no_rows, VQ_OUT(start_date), VQ_OUT(end_date), VQ_OUT(vendors),
         VQ_OUT(total_expenses), VQ_OUT(basis));

struct MonthlyRevenueExpense {
  // Year first and zero-padded, so plain text order is time order: month 09 sorts before 10, where
  // a bare 9 would sort after it.
  std::string month;  // YYYY-MM
  double revenue = 0;
  double expenses = 0;
  double net = 0;
};

struct DashboardChartData {
  // The vector does not fix the length, so a month without activity still needs its entry, with
  // the figures left at 0, for the twelve to hold.
  std::vector<MonthlyRevenueExpense> revenue_expenses;  // twelve months, oldest first
  AgingBuckets ar_aging;
  AgingBuckets ap_aging;
};
VQ_REPLY(MonthlyRevenueExpense, no_rows, VQ_OUT(month), VQ_OUT(revenue), VQ_OUT(expenses),
         VQ_OUT(net));
VQ_REPLY(DashboardChartData, no_rows, VQ_OUT(revenue_expenses), VQ_OUT(ar_aging), VQ_OUT(ap_aging));

}  // namespace velquorn::models
