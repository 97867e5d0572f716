#pragma once
// Financial reports: the fiscal-year start of a date, the current fiscal year's revenue and
// expense balances that the chart of accounts shows, and the statements below.
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/database.h"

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
// default number and name themselves. Never fails. The caller holds the lock.
std::pair<std::string, std::string> find_report_account(db::Connection& c, std::string_view role,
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
// Adds to `expenses` the expense that `amount` paid against the bill brings in, split like the
// bill's cost (its posting entry's debit lines, else its own lines); only expense accounts count.
// The caller holds the lock.
Status allocate_bill_cash(db::Connection& c, std::int64_t bill_id, double amount, double bill_total,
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
Result<GeneralLedgerReport> build_general_ledger(db::Database& db, std::string_view start,
                                                 std::string_view end,
                                                 std::optional<std::int64_t> account_id,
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

// A customer's name for display, as SQL over the customers row `c`: the trimmed company name,
// else first and last name joined and trimmed, else one fallback for a customer without any.
inline constexpr std::string_view kCustomerDisplayNameSql =
    "COALESCE(NULLIF(TRIM(c.company_name), ''), "
    "NULLIF(TRIM(COALESCE(c.first_name, '') || ' ' || COALESCE(c.last_name, '')), ''), "
    "'(unnamed customer)')";

// Runs an open-items query (columns party, due, open; ?1 = as-of date) joined to its party and
// bucketed by days past due. The caller holds the lock.
Result<AgingReport> run_aging_query(db::Connection& c, std::string_view open_items_sql,
                                    std::string_view party_join, std::string_view name_sql,
                                    std::string_view as_of);
Result<AgingReport> build_ap_aging(db::Database& db, std::string_view as_of);
Result<AgingReport> build_ar_aging(db::Database& db, std::string_view as_of);

}  // namespace velquorn::report_service
