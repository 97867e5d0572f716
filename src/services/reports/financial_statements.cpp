// The statements read from the ledger's balances: the fiscal year's revenue and expense
// balances, profit and loss on either basis, the trial balances and the balance sheet.
#include "services/reports/report_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <cmath>
#include <tuple>
#include <unordered_map>

#include "common/dates.h"
#include "common/json_writer.h"
#include "common/money.h"
#include "db/all_rows.h"
#include "db/books_stamp.h"
#include "db/cash_marks.h"
#include "db/one_row.h"
#include "models/json_io.h"
#include "db/month_balances.h"
#include "db/param_query.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/report_reads.h"

namespace velquorn::report_service {

namespace {

// A decimal number with an optional sign (only "+" when `minus_allowed` is false).
std::optional<int> read_number(std::string_view s, bool minus_allowed) {
  bool negative = false;
  // The sign is stripped before the digits are read, so "-" or "+" alone ends up empty and is
  // refused below.
  if (!s.empty() && (s.front() == '+' || (minus_allowed && s.front() == '-'))) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    // There is no overflow check here: the callers pass at most four characters, which an int
    // holds easily.
    v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

}  // namespace



// Gives the first day of the fiscal year that holds `as_of`. With a start month of 4, "2024-02-15"
// gives "2023-04-01", since February comes before April, while "2024-04-01" gives itself. Takes
// the database lock only for the settings read and lets it go before working on the text.
std::string fiscal_year_start_date(db::Database& db, std::string_view as_of) {
  std::int64_t start_month = 1;
  {
    auto c = db.lock();
    auto v = db::query_int64(
        c, "SELECT COALESCE(fiscal_year_start_month, 1) FROM company_settings WHERE id = 1");
    // A failed read or an absent settings row keeps January, since the plain string returned has
    // no room for an error.
    if (v && *v) start_month = **v;
  }
  // A stored 0 becomes 1 and a stored 13 becomes 12, so the text built below has a month from 01
  // to 12.
  start_month = std::clamp<std::int64_t>(start_month, 1, 12);

  // Text that is too short or not numeric falls back to 1970 for the year and January for the
  // month. The size checks also keep substr within the text.
  int year = 1970;
  if (as_of.size() >= 4) {
    if (auto y = read_number(as_of.substr(0, 4), true)) year = *y;
  }
  int month = 1;
  if (as_of.size() >= 7) {
    if (auto m = read_number(as_of.substr(5, 2), false)) month = *m;
  }
  // A month before the start month still belongs to the fiscal year that began in the previous
  // calendar year.
  if (month < start_month) --year;
  return fmt::format("{:04}-{:02}-01", year, start_month);
}

// Balances here are plain nets, not turned to each account's normal side as the profit and loss
// lines are. A caller that wants them signed that way must do it itself.
Result<FiscalYearBalances> load_fiscal_year_balances(db::Database& db, std::string_view as_of) {
  // The year's start is read from the date and the date is bound into the queries: checked first.
  if (auto r = ledger_service::require_book_date(as_of, "As-of date"); !r) return fail(r.error());
  FiscalYearBalances out;
  out.fiscal_year_start = fiscal_year_start_date(db, as_of);
  out.as_of_date = std::string(as_of);

  // Held over both reads below, so the sums and the list of accounts come from one state of the
  // books.
  auto c = db.lock();
  auto sums = ledger_service::balances(c, ledger_service::DateSpan::between(out.fiscal_year_start, as_of));
  if (!sums) return fail(sums.error());
  auto walked =
      db::query_each(c,
                     "SELECT a.id FROM accounts a JOIN account_types at ON at.id = a.account_type_id "
                     "WHERE at.category IN ('revenue', 'expense') ORDER BY a.id",
                     [&](db::Statement& row) -> Status {
                       auto id = row.get_int64(0);
                       if (!id) return fail(id.error());
                       // An account without an entry in the sums is left out rather than listed at
                       // zero. The list follows account id, not account number.
                       if (const auto it = sums->find(*id); it != sums->end())
                         out.balances.push_back({*id, db::amount_of(it->second.net())});
                       return {};
                     });
  if (!walked) return fail(walked.error());
  return out;
}

}  // namespace velquorn::report_service

// ===== Statements ==========================================================================

namespace velquorn::report_service {

using namespace detail;

// Only the exact word "cash" chooses the cash basis; no value, "Cash" or any other text means
// accrual.
bool is_cash_basis(const std::optional<std::string>& basis) { return basis && *basis == "cash"; }
const char* basis_word(bool cash) { return cash ? "cash" : "accrual"; }


void add_account_location_amount(AccountLocationAmounts& map, const std::string& number,
                                 const std::string& name, std::optional<std::int64_t> location,
                                 double amount) {
  // The first call for a number and location stores the name with 0.0, and later calls only add to
  // the amount. Calls of 100 and 50 for the same key leave 150 under the first name.
  auto [it, inserted] = map.try_emplace({number, location}, name, 0.0);
  it->second.second += amount;
}

// Folds an account's locations into one line. Each entry is compared only with the last merged
// line, so this needs the map to keep the entries of one account number next to each other.
std::vector<ReportLine> merge_account_lines(const AccountLocationAmounts& map) {
  std::vector<ReportLine> out;
  std::vector<ReportLine> merged;
  for (const auto& [key, value] : map) {
    if (merged.empty() || merged.back().account_number != key.first)
      merged.push_back({key.first, value.first, 0.0});
    merged.back().balance += value.second;
  }
  // Small amounts are dropped only after merging: 60 at one location and -60 at another leave no
  // line, while several tiny amounts may still add up to one worth showing.
  for (auto& l : merged)
    if (std::abs(l.balance) > kCent) out.push_back(std::move(l));
  return out;
}

// Looks for the account by its system role, then by the default number. A read that fails is
// returned as an error and does not fall through to the next step.
Result<std::pair<std::string, std::string>> find_report_account(db::Connection& c,
                                                                std::string_view role,
                                                                std::string_view default_number,
                                                                std::string_view default_name) {
  auto map = [](const db::Statement& st) -> Result<std::pair<std::string, std::string>> {
    auto n = st.get_text(0);
    auto m = st.get_text(1);
    if (!n) return fail(n.error());
    if (!m) return fail(m.error());
    return std::pair{std::move(*n), std::move(*m)};
  };
  auto by_role = db::query_one(c, "SELECT account_number, name FROM accounts WHERE system_role = ?1",
                               map, role);
  if (!by_role) return fail(std::move(by_role.error()));
  if (*by_role) return std::move(**by_role);
  auto by_number = db::query_one(
      c, "SELECT account_number, name FROM accounts WHERE account_number = ?1", map, default_number);
  if (!by_number) return fail(std::move(by_number.error()));
  if (*by_number) return std::move(**by_number);
  // With neither found, the defaults themselves are returned, so a caller can still show the line
  // under a number that no account has.
  return std::pair{std::string(default_number), std::string(default_name)};
}

// ---- accrual profit and loss

Result<ProfitLossReport> load_pl_account_totals(db::Database& db, std::string_view start,
                                                std::string_view end) {
  ProfitLossReport out;
  out.start_date = std::string(start);
  out.end_date = std::string(end);
  std::vector<AccountInfo> accounts;
  SumsByAccount sums;
  {
    // Accounts and sums are read under one hold of the lock; the lines are built from these copies
    // after it is released.
    auto c = db.lock();
    if (auto r = take(load_accounts(c), accounts); !r) return fail(r.error());
    if (auto r = take(sums_between(c, start, end), sums); !r) return fail(r.error());
  }
  // Inactive accounts count: deactivating one only stops new use, its money stays reported.
  for (const auto& a : accounts) {
    if (!a.income_statement()) continue;
    const auto it = sums.find(a.id);
    // Skips accounts without movement in the period. One with debits and credits of 50 each passes
    // this test and is dropped by the balance test below.
    if (it == sums.end() || !(it->second.debits > 0 || it->second.credits > 0)) continue;
    const double balance = a.signed_by_normal(it->second.net());
    if (std::abs(balance) <= kCent) continue;
    (a.category == "revenue" ? out.revenue : out.expenses).push_back({a.number, a.name, balance});
  }
  // The totals add up the listed lines, so an amount too small to be listed is missing from the
  // total too and the report agrees with its own lines.
  out.total_revenue = sum_balances(out.revenue);
  out.total_expenses = sum_balances(out.expenses);
  out.net_income = out.total_revenue - out.total_expenses;
  return out;
}

Result<ProfitLossReport> build_profit_loss(db::Database& db, std::string_view start,
                                           std::string_view end, bool cash) {
  return cash ? load_cash_basis_pl(db, start, end) : load_pl_account_totals(db, start, end);
}

}  // namespace velquorn::report_service

// ---- trial balances and the balance sheet

namespace velquorn::report_service {

namespace {

// Where every account stood on a date: balance-sheet accounts over their whole history,
// revenue and expense accounts over the fiscal year only, and the net income of the earlier
// fiscal years. Read as the history before the fiscal year (whichever side of its start is
// shorter) plus the fiscal year's own lines through the date index.
struct StandingOnDate {
  std::vector<AccountInfo> accounts;
  // An account without an entry here has nothing to report; readers must not take its absence for
  // an error.
  std::unordered_map<std::int64_t, double> nets;  // debit minus credit
  // Kept apart from the nets because a revenue or expense account may have moved in the year and
  // still net to zero.
  std::unordered_map<std::int64_t, bool> active;  // lines with an amount counted
  // Credit less debit, the opposite sign of `nets`: a profit is positive and a loss negative.
  double prior_net_income = 0;
};

// Works from two sets of cents for each account, before the fiscal year and through the date, and
// gets the year's own movement by subtraction. Debits of 900 through the date and 500 before the
// year leave 400 for the year. Cents are subtracted before they are turned into amounts, so no
// rounding enters the difference.
Result<StandingOnDate> standing_on(db::Connection& c, std::string_view fy_start, std::string_view as_of) {
  StandingOnDate out;
  if (auto r = take(load_accounts(c), out.accounts); !r) return fail(r.error());
  ledger_service::Standing cents;
  if (auto r = take(ledger_service::standing_on(c, as_of, fy_start), cents); !r) return fail(r.error());
  // A date text that sorts before its own fiscal year (not a date) is read through the date alone.
  const bool ordinary = fy_start <= as_of;
  // An account missing from either set counts as zero cents on both sides.
  auto cents_at = [](const ledger_service::CentsByAccount& m, std::int64_t id) {
    const auto it = m.find(id);
    return it == m.end() ? ledger_service::AccountCents{} : it->second;
  };
  for (const auto& a : out.accounts) {
    const auto before = cents_at(cents.before_year, a.id);
    const auto through = cents_at(cents.through, a.id);
    // The fiscal year's own lines: through the date less what came before the year.
    const ledger_service::AccountCents year{through.debit - before.debit, through.credit - before.credit};
    const bool in_year = ordinary && (year.debit != 0 || year.credit != 0);
    const Sums year_sums{db::amount_of(year.debit), db::amount_of(year.credit)};
    const double before_net = db::amount_of(before.net());
    if (a.income_statement()) {
      // Subtracting debit less credit suits both categories: earlier revenue netting to -1000 adds
      // 1000 and earlier expenses of 600 take 600 away, leaving a prior income of 400.
      out.prior_net_income -= before_net;
      if (in_year) {
        out.nets[a.id] = year_sums.net();
        out.active[a.id] = year_sums.debits > 0 || year_sums.credits > 0;
      }
      // Earlier years' revenue and expense must stay out of `nets`, since `prior_net_income`
      // already carries them and the statements would count them twice.
      continue;
    }
    double net = 0;
    if (ordinary) net = before_net + (in_year ? year_sums.net() : 0.0);
    else net = db::amount_of(through.net());
    // A balance-sheet account that comes to exactly zero gets no entry, so retained earnings may
    // be missing from the statements' lines when prior income has to be added to it.
    if (net != 0) {
      out.nets[a.id] = net;
      out.active[a.id] = true;
    }
  }
  return out;
}

}  // namespace

// `condition` is SQL placed into the statement as it stands, and `params` fill its placeholders in
// order. It may refer to the aliases a, at, jel and je.
Result<double> net_income_where(db::Connection& c, std::string_view condition,
                                const std::vector<std::string>& params) {
  db::ParamQuery q;
  q.sql = fmt::format(
      "SELECT at.category, at.normal_balance, COALESCE(SUM(jel.debit_amount), 0), "
      "COALESCE(SUM(jel.credit_amount), 0) FROM accounts a "
      "JOIN account_types at ON at.id = a.account_type_id "
      "JOIN journal_entry_lines jel ON jel.account_id = a.id "
      "JOIN journal_entries je ON je.id = jel.journal_entry_id "
      "WHERE at.category IN ('revenue', 'expense') AND {} GROUP BY at.category",
      condition);
  q.params.assign(params.begin(), params.end());
  // Grouping by category gives at most one row for each, so the callback assigns instead of
  // adding. A category without matching lines keeps its 0.
  double revenue = 0, expense = 0;
  auto r = db::query_each(c, q, [&](db::Statement& s) -> Status {
    std::string category, normal;
    double d = 0, cr = 0;
    if (auto x = take(s.get_text(0), category); !x) return x;
    if (auto x = take(s.get_text(1), normal); !x) return x;
    if (auto x = take(s.get_real(2), d); !x) return x;
    if (auto x = take(s.get_real(3), cr); !x) return x;
    (category == "revenue" ? revenue : expense) = normal == "credit" ? cr - d : d - cr;
    return {};
  });
  if (!r) return fail(r.error());
  return revenue - expense;
}


// Lists where each account stood, folds the earlier years' income into retained earnings, then
// drops empty lines and adds up the totals. That order matters, because the fold can both create a
// line and bring one to zero.
Result<TrialBalance> build_trial_balance(db::Database& db, std::string_view as_of) {
  // Refused as the ledger's trial balance refuses it, before the year's start is read from it.
  if (auto r = ledger_service::require_book_date(as_of, "As-of date"); !r) return fail(r.error());
  const std::string fy_start = fiscal_year_start_date(db, as_of);
  TrialBalance out;
  out.as_of_date = std::string(as_of);
  auto c = db.lock();
  StandingOnDate s;
  if (auto r = take(standing_on(c, fy_start, as_of), s); !r) return fail(r.error());
  for (const auto& a : s.accounts) {
    // Indexing the map adds `false` for an account without an entry, which skips it.
    if (!s.active[a.id]) continue;
    const double net = s.nets[a.id];
    TrialBalanceLine l{a.number, a.name, a.type_name, 0, 0};
    if (net > 0) l.debit_balance = net;
    else if (net < 0) l.credit_balance = -net;
    out.accounts.push_back(std::move(l));
  }
  // The earlier fiscal years' income is closed into retained earnings.
  if (!money::within_half_cent(s.prior_net_income)) {
    auto retained = find_report_account(c, "retained_earnings", "3200", "Retained Earnings");
    if (!retained) return fail(std::move(retained.error()));
    const auto& [number, name] = *retained;
    auto find = [&] {
      return std::find_if(out.accounts.begin(), out.accounts.end(),
                          [&](const TrialBalanceLine& l) { return l.account_number == number; });
    };
    auto it = find();
    // Retained earnings has no line yet when it nets to zero or when no such account exists, so
    // one is added and sorted into its place by number.
    if (it == out.accounts.end()) {
      out.accounts.push_back({number, name, "Retained Earnings", 0, 0});
      std::stable_sort(out.accounts.begin(), out.accounts.end(),
                       [](const TrialBalanceLine& x, const TrialBalanceLine& y) {
                         return x.account_number < y.account_number;
                       });
      // Adding and sorting invalidate or move what the old iterator pointed at, so the line is
      // looked up again.
      it = find();
    }
    // The line is reduced to one credit-less-debit figure and written back to a single side. Prior
    // income of 400 on a credit of 1000 gives a credit of 1400; a prior loss of 1500 on the same
    // credit gives a debit of 500.
    const double r = s.prior_net_income + it->credit_balance - it->debit_balance;
    it->credit_balance = r > 0 ? r : 0;
    it->debit_balance = r < 0 ? -r : 0;
  }
  // Removes accounts that moved but net to zero, and a retained earnings line that the fold
  // brought to nothing.
  std::erase_if(out.accounts, [](const TrialBalanceLine& l) {
    return std::abs(l.debit_balance) <= kCent && std::abs(l.credit_balance) <= kCent;
  });
  for (const auto& l : out.accounts) {
    out.total_debits += l.debit_balance;
    out.total_credits += l.credit_balance;
  }
  return out;
}

// Works backwards: the trial balance already includes the adjusting entries, so its figures are
// the adjusted columns, and the unadjusted ones are found by taking the adjustments out again.
Result<AdjustedTrialBalance> build_adjusted_trial_balance(db::Database& db, std::string_view as_of) {
  TrialBalance tb;
  // Runs first because it checks `as_of`, from which the fiscal year's start is then read.
  if (auto r = take(build_trial_balance(db, as_of), tb); !r) return fail(r.error());
  AdjustedTrialBalance out;
  out.as_of_date = std::string(as_of);
  out.fiscal_year_start = fiscal_year_start_date(db, as_of);
  // Per account, what the adjusting entries debit and credit in all.
  std::vector<AdjustedTrialBalanceLine> adjustments;
  {
    auto c = db.lock();
    auto r = db::query_all(c, kAdjustingLinesSql, models::map_row<AdjustedTrialBalanceLine>,
                           out.fiscal_year_start, as_of);
    if (!r) return fail(r.error());
    adjustments = std::move(*r);
    auto count = db::one_row(db::query_int64(c, kAdjustingCountSql, out.fiscal_year_start, as_of));
    if (!count) return fail(count.error());
    out.adjusting_entry_count = *count;
  }
  for (const auto& l : tb.accounts) {
    AdjustedTrialBalanceLine a;
    a.account_number = l.account_number;
    a.account_name = l.account_name;
    a.account_type = l.account_type;
    a.adjusted_debit = l.debit_balance;
    a.adjusted_credit = l.credit_balance;
    out.accounts.push_back(std::move(a));
  }
  for (const auto& adj : adjustments) {
    auto it = std::find_if(out.accounts.begin(), out.accounts.end(), [&](const AdjustedTrialBalanceLine& l) {
      return l.account_number == adj.account_number;
    });
    // Adjustments may bring an account to zero, which keeps it off the trial balance. It is added
    // here with adjusted figures of 0 so that its adjustment still shows.
    if (it == out.accounts.end()) {
      AdjustedTrialBalanceLine a;
      a.account_number = adj.account_number;
      a.account_name = adj.account_name;
      a.account_type = adj.account_type;
      out.accounts.push_back(std::move(a));
      it = std::prev(out.accounts.end());
    }
    // Debits and credits are netted to one side: adjustments of 300 debit and 120 credit show as a
    // debit of 180.
    const double n = adj.adjustment_debit - adj.adjustment_credit;
    it->adjustment_debit = money::is_zero(n) ? 0 : (n > 0 ? n : 0);
    it->adjustment_credit = money::is_zero(n) ? 0 : (n < 0 ? -n : 0);
  }
  for (auto& l : out.accounts) {
    // An adjusted debit of 500 after an adjustment credit of 200 gives 500 - (0 - 200) = 700, an
    // unadjusted debit of 700.
    const double u = (l.adjusted_debit - l.adjusted_credit) - (l.adjustment_debit - l.adjustment_credit);
    l.unadjusted_debit = money::is_zero(u) ? 0 : (u > 0 ? u : 0);
    l.unadjusted_credit = money::is_zero(u) ? 0 : (u < 0 ? -u : 0);
  }
  // A line stays if any of its six figures counts, so an account adjusted down to zero is kept.
  std::erase_if(out.accounts, [](const AdjustedTrialBalanceLine& l) {
    for (double v : {l.unadjusted_debit, l.unadjusted_credit, l.adjustment_debit, l.adjustment_credit,
                     l.adjusted_debit, l.adjusted_credit})
      if (!money::within_half_cent(v)) return false;
    return true;
  });
  // Accounts added for their adjustments alone stand at the end until this sort.
  std::stable_sort(out.accounts.begin(), out.accounts.end(),
                   [](const AdjustedTrialBalanceLine& x, const AdjustedTrialBalanceLine& y) {
                     return x.account_number < y.account_number;
                   });
  for (const auto& l : out.accounts) {
    out.total_unadjusted_debit += l.unadjusted_debit;
    out.total_unadjusted_credit += l.unadjusted_credit;
    out.total_adjustment_debit += l.adjustment_debit;
    out.total_adjustment_credit += l.adjustment_credit;
    out.total_adjusted_debit += l.adjusted_debit;
    out.total_adjusted_credit += l.adjusted_credit;
  }
  return out;
}

// Income is kept in two parts: earlier years' goes into retained earnings, and the current fiscal
// year's becomes a line of its own. Both are needed for equity to reflect revenue and expense
// accounts, which are not listed themselves.
Result<BalanceSheetReport> load_balance_sheet_accounts(db::Database& db, std::string_view as_of) {
  const std::string fy_start = fiscal_year_start_date(db, as_of);
  BalanceSheetReport out;
  out.as_of_date = std::string(as_of);
  auto c = db.lock();
  StandingOnDate s;
  if (auto r = take(standing_on(c, fy_start, as_of), s); !r) return fail(r.error());
  double current = 0;
  for (const auto& a : s.accounts) {
    const auto it = s.nets.find(a.id);
    if (it == s.nets.end()) continue;
    if (a.income_statement()) {
      // For revenue and expense accounts `nets` holds this fiscal year only, as debit less credit,
      // so subtracting it builds up income: -1000 of revenue and 700 of expense give 300.
      current -= it->second;
      continue;
    }
    const double balance = a.signed_by_normal(it->second);
    if (std::abs(balance) <= kCent) continue;
    // Whatever is neither an asset nor a liability is listed under equity.
    auto& list = a.category == "asset" ? out.assets : a.category == "liability" ? out.liabilities : out.equity;
    list.push_back({a.number, a.name, balance});
  }
  if (!money::within_half_cent(s.prior_net_income)) {
    auto retained = find_report_account(c, "retained_earnings", "3200", "Retained Earnings");
    if (!retained) return fail(std::move(retained.error()));
    const auto& [number, name] = *retained;
    auto it = std::find_if(out.equity.begin(), out.equity.end(),
                           [&](const ReportLine& l) { return l.account_number == number; });
    // The account may have no line when its own balance is zero or too small to list; the prior
    // income then forms the line alone.
    if (it != out.equity.end()) it->balance += s.prior_net_income;
    else out.equity.push_back({number, name, s.prior_net_income});
    // Sorted before the current year's earnings are added: that line has an empty number and would
    // otherwise move to the top.
    sort_lines_by_account_number(out.equity);
  }
  if (!money::within_half_cent(current)) out.equity.push_back({"", "Current Year Earnings", current});
  out.total_assets = sum_balances(out.assets);
  out.total_liabilities = sum_balances(out.liabilities);
  out.total_equity = sum_balances(out.equity);
  return out;
}

// Starts from the accrual sheet, takes the receivable and payable lines out, and puts their
// difference into equity.
Result<BalanceSheetReport> apply_cash_basis_adjustment(db::Database& db, std::string_view as_of) {
  BalanceSheetReport sheet;
  if (auto r = take(load_balance_sheet_accounts(db, as_of), sheet); !r) return fail(r.error());
  std::string ar, ap;
  {
    auto c = db.lock();
    auto receivable = find_report_account(c, "accounts_receivable", "1100", "Accounts Receivable");
    if (!receivable) return fail(std::move(receivable.error()));
    auto payable = find_report_account(c, "accounts_payable", "2000", "Accounts Payable");
    if (!payable) return fail(std::move(payable.error()));
    ar = std::move(receivable->first);
    ap = std::move(payable->first);
  }
  // Removes the lines with this account number and returns what they came to, or 0 when there is
  // none.
  auto take_out = [](std::vector<ReportLine>& lines, const std::string& number) {
    double sum = 0;
    std::erase_if(lines, [&](const ReportLine& l) {
      if (l.account_number != number) return false;
      sum += l.balance;
      return true;
    });
    return sum;
  };
  const double receivable = take_out(sheet.assets, ar);
  const double payable = take_out(sheet.liabilities, ap);
  // Keeps both sides of the sheet moving together. Taking out receivables of 800 lowers assets by
  // 800 and taking out payables of 300 lowers liabilities by 300, so equity has to change by 300 -
  // 800 = -500.
  const double adjustment = payable - receivable;
  if (!money::within_half_cent(adjustment)) sheet.equity.push_back({"", "Cash Basis Adjustment", adjustment});
  // The totals from the accrual sheet still include the removed lines, so all three are added up
  // again.
  sheet.total_assets = sum_balances(sheet.assets);
  sheet.total_liabilities = sum_balances(sheet.liabilities);
  sheet.total_equity = sum_balances(sheet.equity);
  sheet.basis = "cash";
  return sheet;
}

}  // namespace velquorn::report_service
