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
#include "db/home_amounts.h"
#include "db/settled_documents.h"
#include "models/reports/agings.h"
#include "models/reports/financial_statements.h"
#include "models/reports/general_ledger.h"
#include "models/reports/listings.h"
#include "models/sales/customer.h"

namespace velquorn {
class JsonWriter;
}

namespace velquorn::report_service {

using models::FiscalYearBalance;
using models::FiscalYearBalances;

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

using models::ReportLine;
using models::ProfitLossReport;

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

using models::TrialBalanceLine;
using models::TrialBalance;
Result<TrialBalance> build_trial_balance(db::Database& db, std::string_view as_of);

using models::AdjustedTrialBalanceLine;
using models::AdjustedTrialBalance;
Result<AdjustedTrialBalance> build_adjusted_trial_balance(db::Database& db, std::string_view as_of);

using models::BalanceSheetReport;
Result<BalanceSheetReport> load_balance_sheet_accounts(db::Database& db, std::string_view as_of);
Result<BalanceSheetReport> apply_cash_basis_adjustment(db::Database& db, std::string_view as_of);

using models::GeneralLedgerEntry;
using models::GeneralLedgerAccount;
using models::GeneralLedgerReport;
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
// checked: the ids of the period's entries (?1 to ?2) in the date index's own order (no sort of
// a year's ids), which the report makes into runs of ids, then the period's lines, of every
// account or of one (?3) within those runs (?4, a JSON list of [first, last] pairs).
inline constexpr std::string_view kGeneralLedgerEntryIdsSql =
    "SELECT id FROM journal_entries WHERE entry_date >= ?1 AND entry_date <= ?2 ORDER BY entry_date, id";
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
// The same report written as its JSON text while the lines are read, one account at a time, each
// line handed on through the reply outlet of the thread when one is open (common/reply_outlet.h):
// the report is never held whole. The text is the record's own JSON, byte for byte.
Result<JsonText> general_ledger_text(db::Database& db, std::string_view start, std::string_view end,
                                     std::optional<std::int64_t> account_id, bool collapse_reversals);

using models::GeneralLedgerOutlineAccount;
using models::GeneralLedgerOutline;
Result<GeneralLedgerOutline> general_ledger_outline(db::Database& db, std::string_view start,
                                                    std::string_view end,
                                                    std::optional<std::int64_t> account_id,
                                                    bool collapse_reversals);
// The runs of the outline's entry ids, read the first time they are asked for and kept in the
// outline after; none when the period has no entry.
Result<std::vector<std::pair<std::int64_t, std::int64_t>>> general_ledger_entry_runs(db::Database& db,
                                                                                     const GeneralLedgerOutline& outline);
// One account of the outline as the whole report holds it: the same lines, running balances
// and hidden reversals; or only its first `first_lines` lines, for an account that hides none
// (its closing balance is then the outline's).
Result<GeneralLedgerAccount> general_ledger_account(db::Database& db, const GeneralLedgerOutline& outline,
                                                    const GeneralLedgerOutlineAccount& account,
                                                    bool collapse_reversals,
                                                    std::optional<std::int64_t> first_lines = std::nullopt);

// Lines `from` to `from + count` (0 the first) of one account of the outline that hides none, with
// their running balances, read from the day the first of them is on: the account's kept day
// totals give that day and the balance before it, so that a stretch deep in a long account reads
// its own lines and not every one before them. The opening and closing balances are the outline's.
// None where the kept days or totals cannot be read, or the account hides lines.
Result<std::optional<GeneralLedgerAccount>> general_ledger_account_stretch(db::Database& db,
                                                                          const GeneralLedgerOutline& outline,
                                                                          const GeneralLedgerOutlineAccount& account,
                                                                          std::int64_t from, std::int64_t count);

using models::CashFlowLine;
using models::CashFlowReport;
Result<CashFlowReport> build_cash_flow_statement(db::Database& db, std::string_view start,
                                                 std::string_view end);

// ---- Listing reports: income by customer, vendor expenses, custom transactions, dashboard
// charts, project profitability and margins, payroll summary (bodies in report_listings.cpp).
// The name a report shows for a customer: the display name, else "Unknown" (as the customer list
// shows such a customer), so a customer without any name never fails a report that lists
// customers. SQL over the customers alias `c`, for literal concatenation.
#define VQ_REPORT_CUSTOMER_NAME(c) "COALESCE(" VQ_CUSTOMER_DISPLAY_NAME(c) ", 'Unknown')"

using models::CustomerIncome;
using models::IncomeByCustomerReport;

Result<IncomeByCustomerReport> build_income_by_customer_accrual(db::Database& db,
                                                                std::string_view start,
                                                                std::string_view end);
Result<IncomeByCustomerReport> build_income_by_customer_cash(db::Database& db,
                                                             std::string_view start,
                                                             std::string_view end);
// Adds the period's standing sales receipts to `list`, per customer. The caller holds the lock.
Status merge_sales_receipts_by_customer(db::Connection& conn, std::string_view start,
                                        std::string_view end, std::vector<CustomerIncome>& list);

using models::CustomTransactionRow;
using models::CustomTransactionReport;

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

using models::ProjectProfitability;
using models::ProfitMarginLine;
using models::ProfitMarginReport;

Result<ProjectProfitability> build_project_profitability(db::Database& db,
                                                         std::int64_t project_id);
Result<ProfitMarginReport> build_profit_margin_report(db::Database& db, std::string_view start,
                                                      std::string_view end);

using models::PayrollFigures;
using models::PayrollSummaryEmployee;
using models::PayrollSummaryTotals;
using models::PayrollSummaryPaycheck;
using models::PayrollSummary;

Result<PayrollSummary> build_payroll_summary(db::Database& db, std::string_view start,
                                             std::string_view end);

using models::VendorExpenseRow;
using models::VendorExpenseItem;
using models::VendorExpenseTotals;
using models::ExpenseByVendorReport;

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

using models::AgingBuckets;
using models::AgingRow;
using models::AgingReport;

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
// `rates_sql`, where the documents may be in another currency, reads the rate each was booked at
// (columns id, rate; ?1 = a JSON array of document ids; only rates other than 1 need be listed):
// an open amount is in its document's currency and counts converted at that rate.
struct AgingSource {
  std::string_view id_range_sql;
  std::string_view documents_sql;
  std::vector<AgingSettlement> settlements;
  bool negate = false;
  std::string_view rates_sql = {};
};
// Ages every source's open documents by party (names from `names_sql`: columns id, name; ?1 = a
// JSON array of the party ids) and buckets them by days past due. The caller holds the lock.
Result<AgingReport> run_aging(db::Connection& c, std::span<const AgingSource> sources,
                              std::string_view names_sql, std::string_view as_of);
// Each reads the documents still open on the date, by the settled dates kept with them
// (db/settled_documents.h), where the company's connection keeps them and the date is a plain
// YYYY-MM-DD; otherwise every document dated by then, as the one "over every" document does
// whatever is kept.
Result<AgingReport> build_ap_aging(db::Database& db, std::string_view as_of);
Result<AgingReport> build_ap_aging_over_every_bill(db::Database& db, std::string_view as_of);
Result<AgingReport> build_ar_aging(db::Database& db, std::string_view as_of);
Result<AgingReport> build_ar_aging_over_every_invoice(db::Database& db, std::string_view as_of);
// What the receivable aging reads of an invoice `i`, and which it lists, by the date ?1.
#define VQ_AGING_INVOICE_COLUMNS \
  "SELECT i.id, i.customer_id, julianday(?1) - julianday(i.due_date), " VQ_AGED_INVOICE_AMOUNT("i") " "
#define VQ_AGING_INVOICES_LISTED VQ_AGED_INVOICE_LISTED("i") " AND i.invoice_date <= ?1"
// The receivable aging's invoices by the date ?1, named here so that its plan can be checked: it
// reads an index that holds every column it needs, never an invoice's row.
inline constexpr std::string_view kReceivableAgingInvoicesSql =
    VQ_AGING_INVOICE_COLUMNS "FROM invoices i WHERE " VQ_AGING_INVOICES_LISTED;


using models::MonthlyRevenueExpense;
using models::DashboardChartData;

// The dashboard chart's agings: the stored open balances, in the home currency, by days past due
// on today (?1), from the open documents' indexes alone (named here so that their plans can be
// checked): what is owed now, unlike the aging reports, which rebuild balances as of a date and
// take unapplied credits off. The documents are summed in cents by due date first, in the index's
// order, so each date's age is worked out once rather than once a document, and the buckets add
// whole cents; the inner select's LIMIT keeps SQLite from flattening it into the sums.
#define VQ_OPEN_BUCKET_SUMS                                                                   \
  "SELECT vq_amount(COALESCE(SUM(CASE WHEN late <= 0 THEN cents END), 0)), "                    \
  "vq_amount(COALESCE(SUM(CASE WHEN late > 0 AND late <= 30 THEN cents END), 0)), "             \
  "vq_amount(COALESCE(SUM(CASE WHEN late > 30 AND late <= 60 THEN cents END), 0)), "            \
  "vq_amount(COALESCE(SUM(CASE WHEN late > 60 AND late <= 90 THEN cents END), 0)), "            \
  "vq_amount(COALESCE(SUM(CASE WHEN late > 90 THEN cents END), 0)), "                           \
  "vq_amount(COALESCE(SUM(cents), 0)) "                                                          \
  "FROM (SELECT julianday(?1) - julianday(d.due_date) AS late, "                                  \
  "SUM(" VQ_HOME_CENTS("d", "d.balance_due") ") AS cents "
inline constexpr std::string_view kOpenReceivablesByAgeSql =
    VQ_OPEN_BUCKET_SUMS "FROM invoices d WHERE d.status NOT IN ('paid', 'void', 'draft') "
                        "AND d.balance_due > 0 GROUP BY d.due_date LIMIT -1)";
inline constexpr std::string_view kOpenPayablesByAgeSql =
    VQ_OPEN_BUCKET_SUMS "FROM bills d WHERE d.status NOT IN ('paid', 'void') AND d.balance_due > 0 "
                        "GROUP BY d.due_date LIMIT -1)";
#undef VQ_OPEN_BUCKET_SUMS

// The last twelve months of the local calendar, the current month whole, and the open
// receivables and payables by age on today's local date. A failing read fails the whole call:
// a chart of zeros would pass for a company with nothing owed.
Result<DashboardChartData> build_dashboard_chart_data(db::Database& db, bool cash);

}  // namespace velquorn::report_service
