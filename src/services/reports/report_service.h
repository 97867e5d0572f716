#pragma once
// Financial reports: the fiscal-year start of a date, the current fiscal year's revenue and
// expense balances that the chart of accounts shows, and the statements below.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "common/json_text.h"
#include "db/database.h"
#include "models/sales/customer.h"

namespace velquorn {
class JsonWriter;
}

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

// ---- Statements: basis, profit and loss, trial balances, balance sheet, general ledger, cash
// flow and agings. Every body only reads; a failing statement fails the report (no figure is
// ever shown as 0 in place of an unread one).
namespace velquorn::report_service {

// Only the exact text "cash" selects the cash basis; anything else, absent included, is accrual.
bool is_cash_basis(const std::optional<std::string>& basis);
const char* basis_word(bool cash);

struct ReportLine {
  std::string account_number;  // empty for a computed line
  std::string account_name;
  double balance = 0;  // positive when the account is in its normal state
};
void to_json(json& j, const ReportLine& l);

struct ProfitLossReport {
  std::string start_date;
  std::string end_date;
  std::vector<ReportLine> revenue;
  double total_revenue = 0;
  std::vector<ReportLine> expenses;
  double total_expenses = 0;
  double net_income = 0;
  std::string basis = "accrual";
  std::uint64_t undated_settlement_count = 0;
};
void to_json(json& j, const ProfitLossReport& r);

// (account number, location or none) -> (first name given, amount). Ordered by number as bytes,
// then the entry without a location, then locations by id.
using AccountLocationKey = std::pair<std::string, std::optional<std::int64_t>>;
using AccountLocationAmounts = std::map<AccountLocationKey, std::pair<std::string, double>>;
void add_account_location_amount(AccountLocationAmounts& map, const std::string& number,
                                 const std::string& name, std::optional<std::int64_t> location,
                                 double amount);
// One line per account number (summed over locations, first name kept), |sum| > 0.01 only.
std::vector<ReportLine> merge_account_lines(const AccountLocationAmounts& map);

struct CashBasisTotals {
  AccountLocationAmounts revenue;
  AccountLocationAmounts expenses;
  std::uint64_t undated_settlement_count = 0;
};

// A built-in account by system role, else the account numbered `default_number`, else the
// default number and name themselves. A failing read fails: a report never files figures under a
// stand-in name. The caller holds the lock.
Result<std::pair<std::string, std::string>> find_report_account(db::Connection& c,
                                                                std::string_view role,
                                                                std::string_view default_number,
                                                                std::string_view default_name);

// The accrual statement: the period's journal lines on revenue and expense accounts.
Result<ProfitLossReport> load_pl_account_totals(db::Database& db, std::string_view start,
                                                std::string_view end);
// The cash statement: revenue and expense recognised when money moves.
Result<ProfitLossReport> load_cash_basis_pl(db::Database& db, std::string_view start,
                                            std::string_view end);
// The cash computation per account and location. The caller holds the lock.
Result<CashBasisTotals> compute_cash_basis_pl_totals(db::Connection& c, std::string_view start,
                                                     std::string_view end);
// Drops the cash-basis figures kept between calls. The next one is worked out from the
// settlements alone (a check comparing what is kept with a fresh computation), or from the days
// the company file keeps and the file's marks, as the first one after opening the company is.
enum class CashBasisRestart { from_settlements, from_company_file };
void forget_kept_cash_basis(CashBasisRestart next = CashBasisRestart::from_settlements);
// Brings the cash-basis days the company file keeps up to date through the file's marks (every
// day gathered and written when the file keeps none) and keeps them for the reports. Called when
// a company is opened, outside any transaction; a report never writes them.
Status file_cash_basis_days(db::Database& db);
// One expense account and location of a bill's cost, with the amount the bill put there.
struct BillCost {
  std::string number;
  std::string name;
  std::optional<std::int64_t> location;
  double amount = 0;
};
using BillCosts = std::unordered_map<std::int64_t, std::vector<BillCost>>;
// The costs of the bills listed (each as allocate_bill_cash splits it), read in two statements
// however many there are; a bill without expense lines is left out. The caller holds the lock.
Result<BillCosts> bill_costs(db::Connection& c, std::span<const std::int64_t> bill_ids);
// Adds to `expenses` the expense that `amount` paid against the bill brings in, split like the
// bill's cost read by bill_costs (its posting entry's debit lines, else its own lines; only
// expense accounts count).
void allocate_bill_cash(std::span<const BillCost> cost, double amount, double bill_total,
                        AccountLocationAmounts& expenses);
// get_profit_loss: the statement on the basis asked for.
Result<ProfitLossReport> build_profit_loss(db::Database& db, std::string_view start,
                                           std::string_view end, bool cash);

// Revenue less expense over the lines whose entry `je` meets `condition` (fixed SQL text with
// ?1, ?2 ... bound to `params`). The caller holds the lock.
Result<double> net_income_where(db::Connection& c, std::string_view condition,
                                const std::vector<std::string>& params);

struct TrialBalanceLine {
  std::string account_number;
  std::string account_name;
  std::string account_type;
  double debit_balance = 0;
  double credit_balance = 0;
};
struct TrialBalance {
  std::string as_of_date;
  std::vector<TrialBalanceLine> accounts;
  double total_debits = 0;
  double total_credits = 0;
};
void to_json(json& j, const TrialBalanceLine& l);
void to_json(json& j, const TrialBalance& t);
Result<TrialBalance> build_trial_balance(db::Database& db, std::string_view as_of);

struct AdjustedTrialBalanceLine {
  std::string account_number;
  std::string account_name;
  std::string account_type;
  double unadjusted_debit = 0;
  double unadjusted_credit = 0;
  double adjustment_debit = 0;
  double adjustment_credit = 0;
  double adjusted_debit = 0;
  double adjusted_credit = 0;
};
struct AdjustedTrialBalance {
  std::string as_of_date;
  std::string fiscal_year_start;
  std::vector<AdjustedTrialBalanceLine> accounts;
  std::int64_t adjusting_entry_count = 0;
  double total_unadjusted_debit = 0;
  double total_unadjusted_credit = 0;
  double total_adjustment_debit = 0;
  double total_adjustment_credit = 0;
  double total_adjusted_debit = 0;
  double total_adjusted_credit = 0;
};
void to_json(json& j, const AdjustedTrialBalanceLine& l);
void to_json(json& j, const AdjustedTrialBalance& t);
Result<AdjustedTrialBalance> build_adjusted_trial_balance(db::Database& db, std::string_view as_of);

struct BalanceSheetReport {
  std::string as_of_date;
  std::vector<ReportLine> assets;
  double total_assets = 0;
  std::vector<ReportLine> liabilities;
  double total_liabilities = 0;
  std::vector<ReportLine> equity;
  double total_equity = 0;
  std::string basis = "accrual";
};
void to_json(json& j, const BalanceSheetReport& r);
Result<BalanceSheetReport> load_balance_sheet_accounts(db::Database& db, std::string_view as_of);
Result<BalanceSheetReport> apply_cash_basis_adjustment(db::Database& db, std::string_view as_of);

struct GeneralLedgerEntry {
  std::string entry_date;
  std::string entry_number;
  std::string description;
  double debit = 0;
  double credit = 0;
  double running_balance = 0;
  std::optional<std::string> source_type;
  std::optional<std::int64_t> source_id;
  std::optional<std::string> class_name;
};
struct GeneralLedgerAccount {
  std::string account_number;
  std::string account_name;
  double opening_balance = 0;
  std::vector<GeneralLedgerEntry> entries;
  double closing_balance = 0;
};
struct GeneralLedgerReport {
  std::string start_date;
  std::string end_date;
  std::vector<GeneralLedgerAccount> accounts;
};
void to_json(json& j, const GeneralLedgerEntry& e);
void to_json(json& j, const GeneralLedgerAccount& a);
void to_json(json& j, const GeneralLedgerReport& r);
// The same text, written account by account and line by line (common/json_writer.h); the
// command table writes a reply so wherever a record gives itself a writer.
void write_json(JsonWriter& w, const GeneralLedgerAccount& a);
void write_json(JsonWriter& w, const GeneralLedgerReport& r);
// The adjusting entries of the adjusted trial balance (dated ?1 to ?2), named here so that their
// plans can be checked: their lines summed by account, and their number. Both state the
// condition of the index that holds only adjusting entries, so neither walks every entry of the
// year.
inline constexpr std::string_view kAdjustingLinesSql =
    "SELECT a.account_number, a.name, at.name, SUM(jel.debit_amount), SUM(jel.credit_amount) "
    "FROM journal_entries je CROSS JOIN journal_entry_lines jel "
    "JOIN accounts a ON a.id = jel.account_id JOIN account_types at ON at.id = a.account_type_id "
    "WHERE je.entry_date >= ?1 AND je.entry_date <= ?2 AND jel.journal_entry_id = je.id "
    "AND je.is_adjusting = 1 AND je.is_posted = 1 GROUP BY jel.account_id";
inline constexpr std::string_view kAdjustingCountSql =
    "SELECT COUNT(*) FROM journal_entries WHERE is_adjusting = 1 AND is_posted = 1 "
    "AND entry_date >= ?1 AND entry_date <= ?2";

// The statements the general ledger reads its lines with, named here so that their plans can be
// checked: the ids of the first and last entries of the period (?1 to ?2), then the period's
// lines, of every account or of one (?3) between those ids (?4, ?5).
inline constexpr std::string_view kGeneralLedgerEntrySpanSql =
    "SELECT MIN(id), MAX(id) FROM journal_entries WHERE entry_date >= ?1 AND entry_date <= ?2";
std::string general_ledger_lines_sql(bool one_account);
// What the outline below counts lines with, each answering (account, number of lines) for the
// period ?1 to ?2 whose first and last entry ids are ?3 and ?4: every account's (or ?5's) lines
// between those ids, in its (account, entry) index alone; the lines of the entries between them
// dated outside the period; the lines of the period's reversals.
inline constexpr std::string_view kGeneralLedgerSpanCountSql =
    "SELECT a.id, (SELECT COUNT(*) FROM journal_entry_lines jel WHERE jel.account_id = a.id "
    "AND jel.journal_entry_id BETWEEN ?3 AND ?4) FROM accounts a WHERE ?5 IS NULL OR a.id = ?5";
inline constexpr std::string_view kGeneralLedgerOutsideCountSql =
    "SELECT jel.account_id, COUNT(*) FROM journal_entries je CROSS JOIN journal_entry_lines jel "
    "WHERE je.id BETWEEN ?3 AND ?4 AND (je.entry_date < ?1 OR je.entry_date > ?2) "
    "AND jel.journal_entry_id = je.id GROUP BY jel.account_id";
inline constexpr std::string_view kGeneralLedgerReversalCountSql =
    "SELECT jel.account_id, COUNT(*) FROM journal_entries je CROSS JOIN journal_entry_lines jel "
    "WHERE je.entry_date >= ?1 AND je.entry_date <= ?2 AND je.id BETWEEN ?3 AND ?4 "
    "AND je.source_type = 'reversal' "
    "AND jel.journal_entry_id = je.id GROUP BY jel.account_id";
Result<GeneralLedgerReport> build_general_ledger(db::Database& db, std::string_view start,
                                                 std::string_view end,
                                                 std::optional<std::int64_t> account_id,
                                                 bool collapse_reversals);

// The general ledger's shape without its lines: each account the report shows, in its order,
// with its opening and closing balances and the number of lines it shows, read from counts of
// index entries and the balances, never from the period's lines themselves. A stretch of the report's rows then reads the
// lines of the accounts it covers alone (general_ledger_account), one account at a time.
struct GeneralLedgerOutlineAccount {
  std::int64_t id = 0;
  std::string account_number;
  std::string account_name;
  bool debit_normal = true;
  // Signed so that the account's normal side is positive, as its running balance.
  std::int64_t opening_cents = 0;
  std::int64_t closing_cents = 0;
  // With reversals collapsed, the lines left once they are hidden.
  std::int64_t shown_lines = 0;
};
struct GeneralLedgerOutline {
  std::string start_date;
  std::string end_date;
  // The ids of the period's first and last entries, between which its lines are read.
  std::int64_t first_entry = 0;
  std::int64_t last_entry = 0;
  std::vector<GeneralLedgerOutlineAccount> accounts;
};
Result<GeneralLedgerOutline> general_ledger_outline(db::Database& db, std::string_view start,
                                                    std::string_view end,
                                                    std::optional<std::int64_t> account_id,
                                                    bool collapse_reversals);
// One account of the outline as the whole report holds it: the same lines, running balances
// and hidden reversals.
Result<GeneralLedgerAccount> general_ledger_account(db::Database& db, const GeneralLedgerOutline& outline,
                                                    const GeneralLedgerOutlineAccount& account,
                                                    bool collapse_reversals);

struct CashFlowLine {
  std::string description;
  double amount = 0;
};
struct CashFlowReport {
  std::string start_date;
  std::string end_date;
  std::vector<CashFlowLine> operating_activities;
  double total_operating = 0;
  std::vector<CashFlowLine> investing_activities;
  double total_investing = 0;
  std::vector<CashFlowLine> financing_activities;
  double total_financing = 0;
  double net_cash_change = 0;
  double beginning_cash = 0;
  double ending_cash = 0;
};
void to_json(json& j, const CashFlowLine& l);
void to_json(json& j, const CashFlowReport& r);
Result<CashFlowReport> build_cash_flow_statement(db::Database& db, std::string_view start,
                                                 std::string_view end);

// ---- Listing reports: income by customer, vendor expenses, custom transactions, dashboard
// charts, project profitability and margins, payroll summary (bodies in report_listings.cpp).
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
void write_json(JsonWriter& w, const CustomTransactionRow& r);
void write_json(JsonWriter& w, const CustomTransactionReport& r);

Result<CustomTransactionReport> build_custom_transaction_report(
    db::Database& db, std::string_view start, std::string_view end,
    std::optional<std::int64_t> account_id, const std::optional<std::string>& source_type,
    const std::optional<std::string>& group_by);
// The same report written as its JSON text while the lines are read, each row handed on through
// the reply outlet of the thread when one is open (common/reply_outlet.h): the rows are never
// held together. The text is the record's own JSON, byte for byte.
Result<JsonText> custom_transaction_report_text(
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

// The part of a bill payment that is expense, over bill costs already read (see bill_costs): the
// amount times the bill's expense-category cost groups over the bill's total (nothing for a
// total of half a cent or less).
double payment_expense_share(const BillCosts& costs, std::int64_t bill_id, double amount,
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
struct AgingRow {
  std::int64_t id = 0;
  std::string name;
  double current = 0;
  double days_1_30 = 0;
  double days_31_60 = 0;
  double days_61_90 = 0;
  double over_90 = 0;
  double total = 0;
};
struct AgingReport {
  std::string as_of_date;
  std::vector<AgingRow> items;
  AgingBuckets totals;
};
void to_json(json& j, const AgingBuckets& b);
void to_json(json& j, const AgingRow& r);
void to_json(json& j, const AgingReport& r);

// A customer's name for display, as SQL over the customers row `c` (VQ_REPORT_CUSTOMER_NAME).
inline constexpr std::string_view kCustomerDisplayNameSql = VQ_REPORT_CUSTOMER_NAME("c");

// Where an aging's open amounts come from: documents (columns id, party, days past due or NULL
// when a date does not read, amount; ?1 = the as-of date; their ids' range from `id_range_sql`),
// each less (or plus) the sum of what settled it by that date (columns document id, amount),
// negated for credits held for the party.
struct AgingSettlement {
  std::string_view sql;
  bool subtract = true;
};
struct AgingSource {
  std::string_view id_range_sql;
  std::string_view documents_sql;
  std::vector<AgingSettlement> settlements;
  bool negate = false;
};
// Ages every source's open documents by party (names from `names_sql`: columns id, name; ?1 = a
// JSON array of the party ids) and buckets them by days past due. The caller holds the lock.
Result<AgingReport> run_aging(db::Connection& c, std::span<const AgingSource> sources,
                              std::string_view names_sql, std::string_view as_of);
Result<AgingReport> build_ap_aging(db::Database& db, std::string_view as_of);
Result<AgingReport> build_ar_aging(db::Database& db, std::string_view as_of);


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

// The last twelve months of the local calendar, the current month whole, and the open
// receivables and payables by age on today's local date. A failing read fails the whole call:
// a chart of zeros would pass for a company with nothing owed.
Result<DashboardChartData> build_dashboard_chart_data(db::Database& db, bool cash);

}  // namespace velquorn::report_service
