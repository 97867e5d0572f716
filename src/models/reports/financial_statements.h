/*
 * Holds plain result structs, each paired with a VQ_REPLY list naming the members it hands over.
 * Line structs sit in their report's vectors, and the totals are separate members beside them, so
 * whoever fills a report sets both. Only the adjusted trial balance line is also described as a
 * row; the other types are declared no_rows.
 */
#pragma once
// The financial statements as the reports hand them over: the fiscal year's balances, profit and
// loss, the trial balances, the balance sheet and the statement of cash flows.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn {
class JsonWriter;
}

namespace velquorn::models {

// The sign follows debits whatever the account's type: debits of 100 and credits of 250 give -150.
// ReportLine signs by the account's normal side instead, so a credit-normal balance must be
// negated when moving between the two.
struct FiscalYearBalance {
  std::int64_t account_id = 0;
  double balance = 0;  // debit minus credit, to cents
};

struct FiscalYearBalances {
  std::string fiscal_year_start;  // YYYY-MM-01
  Date as_of_date;
  std::vector<FiscalYearBalance> balances;
};
VQ_REPLY(FiscalYearBalance, no_rows, VQ_OUT(account_id), VQ_OUT(balance));
VQ_REPLY(FiscalYearBalances, no_rows, VQ_OUT(fiscal_year_start), VQ_OUT(as_of_date),
         VQ_OUT(balances));

// Shared by the profit and loss and the balance sheet, so a member added here and to its reply
// reaches both. Computed lines have no number, so the number can't serve as a key for finding a
// line.
struct ReportLine {
  std::string account_number;  // empty for a computed line
  std::string account_name;
  // A credit-normal account with 500 credited and 20 debited shows 480, and one that has swung to
  // its other side shows a negative figure.
  double balance = 0;  // positive when the account is in its normal state
};
VQ_REPLY(ReportLine, no_rows, VQ_OUT(account_number), VQ_OUT(account_name), VQ_OUT(balance));

struct ProfitLossReport {
  Date start_date;
  Date end_date;
  std::vector<ReportLine> revenue;
  double total_revenue = 0;
  std::vector<ReportLine> expenses;
  double total_expenses = 0;
  double net_income = 0;
  // Starts as accrual, so a report built on another basis must set this itself.
  std::string basis = "accrual";
  std::uint64_t undated_settlement_count = 0;
};
VQ_REPLY(ProfitLossReport, no_rows, VQ_OUT(start_date), VQ_OUT(end_date), VQ_OUT(revenue),
         VQ_OUT(total_revenue), VQ_OUT(expenses), VQ_OUT(total_expenses), VQ_OUT(net_income),
         VQ_OUT(basis), VQ_OUT(undated_settlement_count));

struct TrialBalanceLine {
  std::string account_number;
  std::string account_name;
  std::string account_type;
  double debit_balance = 0;
  double credit_balance = 0;
};

struct TrialBalance {
  Date as_of_date;
  std::vector<TrialBalanceLine> accounts;
  // Double-entry books should bring both totals to the same figure, but these are sums in doubles,
  // so compare them with a tolerance and not with ==.
  double total_debits = 0;
  double total_credits = 0;
};
VQ_REPLY(TrialBalanceLine, no_rows, VQ_OUT(account_number), VQ_OUT(account_name),
         VQ_OUT(account_type), VQ_OUT(debit_balance), VQ_OUT(credit_balance));
VQ_REPLY(TrialBalance, no_rows, VQ_OUT(as_of_date), VQ_OUT(accounts), VQ_OUT(total_debits),
         VQ_OUT(total_credits));

// Three debit and credit pairs: before the adjustments, the adjustments alone, and after them. The
// row supplies only the middle pair, and it is read by position, so the order of the VQ_OUT
// entries without no_row() must stay in step with the query's columns.
struct AdjustedTrialBalanceLine {
  std::string account_number;
  std::string account_name;
  std::string account_type;
  double unadjusted_debit = 0;
  double unadjusted_credit = 0;
  // The row brings gross sums that the report then nets. Debits of 50 and credits of 80 net to a
  // credit of 30, which takes an unadjusted debit of 1,000 to an adjusted debit of 970.
  double adjustment_debit = 0;
  double adjustment_credit = 0;
  double adjusted_debit = 0;
  double adjusted_credit = 0;
};

struct AdjustedTrialBalance {
  Date as_of_date;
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
// Its row, by position, is an account's adjusting lines summed: the account's number, name and
// type, then what they debit and what they credit in all (the report nets the two); the other
// columns are worked out from the trial balance.
VQ_REPLY(AdjustedTrialBalanceLine, by_position, VQ_OUT(account_number), VQ_OUT(account_name),
         VQ_OUT(account_type), VQ_OUT(unadjusted_debit).no_row(), VQ_OUT(unadjusted_credit).no_row(),
         VQ_OUT(adjustment_debit), VQ_OUT(adjustment_credit), VQ_OUT(adjusted_debit).no_row(),
         VQ_OUT(adjusted_credit).no_row());
VQ_REPLY(AdjustedTrialBalance, no_rows, VQ_OUT(as_of_date), VQ_OUT(fiscal_year_start),
         VQ_OUT(accounts), VQ_OUT(adjusting_entry_count), VQ_OUT(total_unadjusted_debit),
         VQ_OUT(total_unadjusted_credit), VQ_OUT(total_adjustment_debit),
         VQ_OUT(total_adjustment_credit), VQ_OUT(total_adjusted_debit),
         VQ_OUT(total_adjusted_credit));

// Assets should equal liabilities plus equity, as 900 against 600 and 300. The struct only carries
// the three totals, so that balance has to come from the code that fills it.
struct BalanceSheetReport {
  Date as_of_date;
  std::vector<ReportLine> assets;
  double total_assets = 0;
  std::vector<ReportLine> liabilities;
  double total_liabilities = 0;
  std::vector<ReportLine> equity;
  double total_equity = 0;
  std::string basis = "accrual";
};
VQ_REPLY(BalanceSheetReport, no_rows, VQ_OUT(as_of_date), VQ_OUT(assets), VQ_OUT(total_assets),
         VQ_OUT(liabilities), VQ_OUT(total_liabilities), VQ_OUT(equity), VQ_OUT(total_equity),
         VQ_OUT(basis));

struct CashFlowLine {
  std::string description;
  double amount = 0;
};

struct CashFlowReport {
  Date start_date;
  Date end_date;
  std::vector<CashFlowLine> operating_activities;
  double total_operating = 0;
  std::vector<CashFlowLine> investing_activities;
  double total_investing = 0;
  std::vector<CashFlowLine> financing_activities;
  double total_financing = 0;
  // In a statement of cash flows this is the sum of the three activity totals, outflows negative:
  // 500, -200 and 100 give 400, which takes beginning cash of 1,000 to ending cash of 1,400.
  double net_cash_change = 0;
  double beginning_cash = 0;
  double ending_cash = 0;
};
VQ_REPLY(CashFlowLine, no_rows, VQ_OUT(description), VQ_OUT(amount));
VQ_REPLY(CashFlowReport, no_rows, VQ_OUT(start_date), VQ_OUT(end_date),
         VQ_OUT(operating_activities), VQ_OUT(total_operating), VQ_OUT(investing_activities),
         VQ_OUT(total_investing), VQ_OUT(financing_activities), VQ_OUT(total_financing),
         VQ_OUT(net_cash_change), VQ_OUT(beginning_cash), VQ_OUT(ending_cash));

}  // namespace velquorn::models
