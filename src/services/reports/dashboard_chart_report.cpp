// The dashboard's charts: twelve months of revenue and expense, and what is owed by age.
// Each body reads under one hold of the database lock so its figures come from one state of the
// books, and sorts and totals after the reads. Nothing here writes.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <ranges>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "common/clock.h"
#include "db/home_amounts.h"
#include "common/dates.h"
#include "common/json_writer.h"
#include "common/money.h"
#include "common/reply_outlet.h"
#include "db/all_rows.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "models/json_io.h"
#include "models/row_read.h"
#include "db/month_balances.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/report_reads.h"
#include "services/reports/report_service.h"

namespace velquorn::report_service {

namespace {

using models::rows::amount;
using models::rows::int64;

}  // namespace





namespace {

// The dashboard's aging of one side: what is owed now by days past due on `today`.
enum class OpenSide { Receivables, Payables };

Result<AgingBuckets> open_balances_by_age(db::Connection& conn, OpenSide side,
                                          std::string_view today) {
  return db::one_row(db::query_one(
      conn, side == OpenSide::Receivables ? kOpenReceivablesByAgeSql : kOpenPayablesByAgeSql,
      [](const db::Statement& s) -> Result<AgingBuckets> {
        AgingBuckets b;
        VQ_READ(b.current, amount(s, 0));
        VQ_READ(b.days_1_30, amount(s, 1));
        VQ_READ(b.days_31_60, amount(s, 2));
        VQ_READ(b.days_61_90, amount(s, 3));
        VQ_READ(b.over_90, amount(s, 4));
        VQ_READ(b.total, amount(s, 5));
        return b;
      },
      today));
}

}  // namespace

Result<DashboardChartData> build_dashboard_chart_data(db::Database& db, bool cash) {
  DashboardChartData out;
  // Twelve months of the local calendar, the current one last and whole: the same today as the
  // aging below, so a user west of UTC in the evening does not see next month's bar.
  std::vector<std::pair<std::string, std::string>> months;
  {
    const auto today = clock::today();
    const std::chrono::year_month current = today.year() / today.month();
    for (int back = 11; back >= 0; --back) {
      const std::chrono::year_month m = current - std::chrono::months{back};
      months.emplace_back(dates::format(m / std::chrono::day{1}),
                          dates::format(std::chrono::year_month_day{m / std::chrono::last}));
    }
  }
  if (!cash) {
    auto conn = db.lock();
    // Every revenue account counts credit less debit and every expense account debit less
    // credit, whatever its normal balance.
    std::unordered_map<std::int64_t, bool> revenue;  // else expense
    {
      auto walked = db::query_each(conn,
                                   "SELECT a.id, at.category = 'revenue' FROM accounts a "
                                   "JOIN account_types at ON at.id = a.account_type_id "
                                   "WHERE at.category IN ('revenue', 'expense')",
                                   [&](const db::Statement& s) -> Status {
                                     std::int64_t id = 0;
                                     bool is_revenue = false;
                                     VQ_READ(id, int64(s, 0));
                                     VQ_READ(is_revenue, models::rows::flag_nonzero(s, 1));
                                     revenue[id] = is_revenue;
                                     return {};
                                   });
      if (!walked) return fail(walked.error());
    }
    // The twelve months read together: one pass over the kept months, not each month's whole
    // history read twice.
    std::vector<db::DaySpan> spans;
    for (const auto& [first, last] : months) spans.push_back({first, last});
    auto by_month = detail::cents_of_spans(conn, spans);
    if (!by_month) return fail(by_month.error());
    for (std::size_t i = 0; i < months.size(); ++i) {
      const std::string& first = months[i].first;
      std::int64_t rev = 0, exp = 0;
      for (const auto& [id, cents] : (*by_month)[i]) {
        const auto it = revenue.find(id);
        if (it == revenue.end()) continue;
        const std::int64_t net = cents.debit - cents.credit;
        if (it->second) rev -= net;
        else exp += net;
      }
      MonthlyRevenueExpense m;
      m.month = first.substr(0, 7);
      m.revenue = db::amount_of(rev);
      m.expenses = db::amount_of(exp);
      m.net = m.revenue - m.expenses;
      out.revenue_expenses.push_back(std::move(m));
    }
  } else {
    for (const auto& [first, last] : months) {
      auto pl = load_cash_basis_pl(db, first, last);
      if (!pl) return fail(pl.error());
      out.revenue_expenses.push_back({first.substr(0, 7), pl->total_revenue, pl->total_expenses,
                                      pl->total_revenue - pl->total_expenses});
    }
  }

  const std::string today = clock::today_text();
  auto conn = db.lock();
  auto ar = open_balances_by_age(conn, OpenSide::Receivables, today);
  if (!ar) return fail(ar.error());
  auto ap = open_balances_by_age(conn, OpenSide::Payables, today);
  if (!ap) return fail(ap.error());
  out.ar_aging = *ar;
  out.ap_aging = *ap;
  return out;
}

}  // namespace velquorn::report_service
