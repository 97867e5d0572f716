// The ledger's balances: per account over a span of dates from the balances by month and the
// lines of the months cut, by class and location, where every account stood on a date, and the
// trial balance.
#include "services/ledger/account_cents.h"
#include "services/ledger/ledger_service.h"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "common/clock.h"
#include "common/dates.h"
#include "common/money.h"
#include "db/all_rows.h"
#include "db/in_transaction.h"
#include "db/month_balances.h"
#include "db/totals_build_steps.h"
#include "db/month_span.h"
#include "db/one_row.h"
#include "models/json_io.h"
#include "models/row_read.h"
#include "services/company/company_registry_service.h"
#include "services/security/audit_service.h"

namespace velquorn::ledger_service {

namespace {

// A row of (account, debit cents, credit cents); a NULL sum reads as 0.
struct CentsRow {
  std::int64_t account = 0;
  std::int64_t debit = 0;
  std::int64_t credit = 0;
};
Result<CentsRow> cents_row(const db::Statement& st) {
  auto id = st.get_int64(0);
  auto d = st.get_opt_int64(1);
  auto cr = st.get_opt_int64(2);
  if (!id) return fail(id.error());
  if (!d) return fail(d.error());
  if (!cr) return fail(cr.error());
  return CentsRow{*id, d->value_or(0), cr->value_or(0)};
}

// Adds `sign` times the cents of the lines dated before `date` (on or before it when
// `inclusive`): whole months from the balances by month, the date's own month from the balances
// by day, read from whichever end of the month is nearer (db::cut_at).
Status add_through(db::Connection& c, std::string_view date, bool inclusive, int sign,
                   std::optional<std::int64_t> account, CentsByAccount& out) {
  const db::DateCut cut = db::cut_at(date, inclusive);
  // A visitor adding `side` times each row's sums.
  const auto add = [&out](int side) {
    return [&out, side](const db::Statement& st) -> Status {
      auto row = cents_row(st);
      if (!row) return fail(row.error());
      auto& sums = out[row->account];
      sums.debit += side * row->debit;
      sums.credit += side * row->credit;
      return {};
    };
  };
  // One account's months come from its own keys; the days of the date's month are keyed by day
  // first, so a range of them is read for every account and one account's kept. The texts are
  // fixed; the account is bound after the dates.
  {
    const std::string months = fmt::format(
        "SELECT account_id, SUM(debit_cents), SUM(credit_cents) FROM perf_account_months "
        "WHERE month {} ?1{} GROUP BY account_id",
        cut.month_included ? "<=" : "<", account ? " AND account_id = ?2" : "");
    auto r = account ? db::query_each(c, months, add(sign), cut.month, *account)
                     : db::query_each(c, months, add(sign), cut.month);
    if (!r) return r;
  }
  const std::string days = fmt::format(
      "SELECT account_id, SUM(debit_cents), SUM(credit_cents) FROM perf_account_day_lines WHERE {}"
      "day {} ?1 AND day {} ?2 GROUP BY account_id",
      account ? "account_id = ?3 AND " : "", cut.low_op, cut.high_op);
  const int side = cut.sign * sign;
  return account ? db::query_each(c, days, add(side), cut.low, cut.high, *account)
                 : db::query_each(c, days, add(side), cut.low, cut.high);
}

// Per account, the debit and credit sums of the lines of entries dated after the date (or on
// and before it). The entries are found through their date index, their lines through the
// entry index: only the lines on that side of the date are read.
Result<CentsByAccount> line_sums(db::Connection& c, bool after, std::string_view as_of) {
  CentsByAccount out;
  auto walked = db::query_each(
      c,
      after ? "SELECT jel.account_id, SUM(vq_cents(jel.debit_amount)), "
              "SUM(vq_cents(jel.credit_amount)) "
              "FROM journal_entries je CROSS JOIN journal_entry_lines jel "
              "WHERE je.entry_date > ?1 AND jel.journal_entry_id = je.id "
              "GROUP BY jel.account_id"
            : "SELECT jel.account_id, SUM(vq_cents(jel.debit_amount)), "
              "SUM(vq_cents(jel.credit_amount)) "
              "FROM journal_entries je CROSS JOIN journal_entry_lines jel "
              "WHERE je.entry_date <= ?1 AND jel.journal_entry_id = je.id "
              "GROUP BY jel.account_id",
      [&](const db::Statement& row) -> Status {
        auto id = row.get_int64(0);
        auto d = row.get_opt_int64(1);
        auto cr = row.get_opt_int64(2);
        if (!id) return fail(id.error());
        if (!d) return fail(d.error());
        if (!cr) return fail(cr.error());
        out[*id] = AccountCents{d->value_or(0), cr->value_or(0)};
        return {};
      },
      as_of);
  if (!walked) return fail(walked.error());
  return out;
}

// Whether the account has a line with an amount in an entry dated on or before the date.
Result<bool> any_line_through(db::Connection& c, std::int64_t account_id, std::string_view as_of) {
  auto line = db::query_int64(
      c,
      "SELECT 1 FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id "
      "WHERE jel.account_id = ?1 AND je.entry_date <= ?2 "
      "AND (vq_cents(jel.debit_amount) > 0 OR vq_cents(jel.credit_amount) > 0) LIMIT 1",
      account_id, as_of);
  if (!line) return fail(line.error());
  return line->has_value();
}

// The same from the lines alone, while the month totals are being built.
Status add_lines_of(db::Connection& c, const DateSpan& span, std::optional<std::int64_t> account,
                    CentsByAccount& out) {
  const auto keep = add_account_cents(out);
  // `date` is the entry's date as the terms name it: "+je.entry_date" keeps the planner from
  // walking the entries of the span to find lines another index finds at once.
  const auto read = [&](std::string_view date, std::string_view lines) -> Status {
    const std::string sql = fmt::format(
        "SELECT jel.account_id, vq_cents(jel.debit_amount), vq_cents(jel.credit_amount) "
        "FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id "
        "WHERE {0} >= ?1 AND {0} {1} ?2 AND {2}",
        date, span.to_inclusive ? "<=" : "<", lines);
    return account ? db::query_each(c, sql, keep, span.from, span.to, *account)
                   : db::query_each(c, sql, keep, span.from, span.to);
  };
  if (account) return read("je.entry_date", "jel.account_id = ?3");
  // Every account's lines through the index by entry that carries their amounts, so no line's
  // row is fetched, and the few lines that index leaves out apart, found by their account.
  if (auto r = read("je.entry_date", "jel.account_id > 0"); !r) return r;
  return read("+je.entry_date", "jel.account_id <= 0");
}

}  // namespace

std::function<Status(const db::Statement&)> add_account_cents(CentsByAccount& out) {
  return [&out](const db::Statement& st) -> Status {
    auto row = cents_row(st);
    if (!row) return fail(row.error());
    auto& sums = out[row->account];
    // As SQLite's SUM answers a total beyond what an integer holds.
    if (__builtin_add_overflow(sums.debit, row->debit, &sums.debit) ||
        __builtin_add_overflow(sums.credit, row->credit, &sums.credit))
      return fail(AppError::other("integer overflow"));
    return {};
  };
}

Result<CentsByAccount> balances(db::Connection& c, const DateSpan& span,
                                std::optional<std::int64_t> account) {
  CentsByAccount out;
  if (!db::account_totals_ready(c)) {
    if (auto r = add_lines_of(c, span, account, out); !r) return fail(r.error());
    std::erase_if(out, [](const auto& kv) { return kv.second.debit == 0 && kv.second.credit == 0; });
    return out;
  }
  if (auto r = add_through(c, span.to, span.to_inclusive, 1, account, out); !r) return fail(r.error());
  if (!span.from.empty())
    if (auto r = add_through(c, span.from, false, -1, account, out); !r) return fail(r.error());
  std::erase_if(out, [](const auto& kv) { return kv.second.debit == 0 && kv.second.credit == 0; });
  return out;
}

Result<std::vector<DimensionCents>> dimension_balances(db::Connection& c, std::string_view from,
                                                       std::string_view to, std::optional<std::int64_t> class_id) {
  using Key = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
  std::map<Key, DimensionCents> sums;
  // Class 0 keys the lines without one: no class is numbered 0, so naming it matches nothing.
  if (class_id && *class_id <= 0) return std::vector<DimensionCents>{};
  // Reads `sql` (the dates bound as ?1 and ?2, the class as ?3 when there is one), adding `sign`
  // times each row.
  const auto add = [&](std::string_view sql, std::string_view low, std::string_view high,
                       int sign) -> Status {
    const auto keep = [&sums, sign](const db::Statement& st) -> Status {
      // The keys, then the count and the sums (NULL where every amount was out of reach).
      std::int64_t v[6];
      for (int i = 0; i < 6; ++i) {
        auto n = st.get_opt_int64(i);
        if (!n) return fail(n.error());
        v[i] = n->value_or(0);
      }
      auto& d = sums[{v[0], v[1], v[2]}];
      d.account_id = v[0];
      d.class_id = v[1];
      d.location_id = v[2];
      d.lines += sign * v[3];
      d.cents.debit += sign * v[4];
      d.cents.credit += sign * v[5];
      return {};
    };
    return class_id ? db::query_each(c, sql, keep, low, high, *class_id) : db::query_each(c, sql, keep, low, high);
  };
  // The texts are fixed (the comparisons come from the split, never from a value); the dates and
  // the class are bound.
  const std::string_view of_class = class_id ? " AND jel.class_id = ?3" : "";
  // The days of a part month, from the totals by day. The kept rows are added up here, key by key,
  // rather than grouped by SQLite first: a sort of every row read costs more than the adding.
  auto add_kept_days = [&](const db::DayRange& d) -> Status {
    return add(fmt::format("SELECT account_id, class_id, location_id, lines, debit_cents, credit_cents "
                           "FROM perf_dimension_days WHERE day {} ?1 AND day {} ?2{}",
                           d.from_op(), d.to_op(), class_id ? " AND class_id = ?3" : ""),
               d.from, d.to, d.sign);
  };
  auto add_days = [&](std::string_view lower_op, std::string_view lower, std::string_view upper_op,
                      std::string_view upper, int sign) -> Status {
    return add(fmt::format(
                   "SELECT jel.account_id, COALESCE(jel.class_id, 0), COALESCE(jel.location_id, 0), COUNT(*), "
                   "SUM(vq_cents(jel.debit_amount)), SUM(vq_cents(jel.credit_amount)) "
                   "FROM journal_entries je CROSS JOIN journal_entry_lines jel "
                   "WHERE je.entry_date {} ?1 AND je.entry_date {} ?2 AND jel.journal_entry_id = je.id{} "
                   "GROUP BY 1, 2, 3",
                   lower_op, upper_op, of_class),
               lower, upper, sign);
  };
  // Totals still being built since the company opened are not read: the lines of the whole
  // period answer.
  if (!db::month_totals_ready(c)) {
    if (auto r = add_days(">=", from, "<=", to.empty() ? std::string_view("9999-12-31") : to, 1); !r)
      return fail(r.error());
  } else if (const auto span = db::split_by_months(std::optional<std::string_view>(from),
                                                   std::optional<std::string_view>(to));
             !span) {
    if (auto r = add_days(">=", from, "<=", to, 1); !r) return fail(r.error());
  } else {
    if (span->whole_months) {
      const std::string first = span->first_month.value_or("");
      const std::string last = span->last_month.value_or("9999-99");
      if (auto r = add(fmt::format("SELECT account_id, class_id, location_id, lines, debit_cents, credit_cents "
                                   "FROM perf_dimension_months WHERE month >= ?1 AND month <= ?2{}",
                                   class_id ? " AND class_id = ?3" : ""),
                       first, last, 1);
          !r)
        return fail(r.error());
    }
    for (const auto& d : span->days)
      if (auto r = add_kept_days(d); !r) return fail(r.error());
  }
  std::vector<DimensionCents> out;
  out.reserve(sums.size());
  for (auto& [key, d] : sums)
    if (d.lines != 0) out.push_back(d);
  return out;
}

Result<Standing> standing_on(db::Connection& c, std::string_view as_of, std::string_view year_start) {
  Standing out;
  if (auto r = balances(c, DateSpan::through(as_of)); !r) return fail(r.error());
  else out.through = std::move(*r);
  if (year_start.empty()) return out;
  if (auto r = balances(c, DateSpan::before(year_start)); !r) return fail(r.error());
  else out.before_year = std::move(*r);
  return out;
}

Result<LedgerTrialBalance> trial_balance(db::Database& db, std::string_view as_of) {
  return trial_balance(db, as_of, TrialBalanceMethod::Auto);
}

Result<LedgerTrialBalance> trial_balance(db::Database& db, std::string_view as_of,
                                         TrialBalanceMethod method) {
  // Checked before any query: the date is bound into every one of them.
  if (auto r = require_book_date(as_of, "As-of date"); !r) return fail(r.error());
  LedgerTrialBalance tb;
  tb.as_of_date = std::string(as_of);

  auto c = db.lock();
  // Per account: debit minus credit in cents on the date, and whether it has an amount by then.
  struct OnDate {
    std::int64_t net = 0;
    bool listed = false;
  };
  std::unordered_map<std::int64_t, OnDate> standing;
  if (method != TrialBalanceMethod::FromRunningBalances) {
    Result<CentsByAccount> found;
    if (method == TrialBalanceMethod::Auto) {
      auto on = standing_on(c, as_of, {});
      if (!on) return fail(on.error());
      found = std::move(on->through);
    } else {
      found = line_sums(c, false, as_of);
    }
    if (!found) return fail(found.error());
    for (const auto& [id, sums] : *found)
      standing[id] = {sums.net(), sums.debit > 0 || sums.credit > 0};
  } else {
    // The running balance less what came after the date.
    auto later = line_sums(c, true, as_of);
    if (!later) return fail(later.error());
    auto walked =
        db::query_each(c, "SELECT id, current_balance FROM accounts", [&](db::Statement& row) -> Status {
          auto id = row.get_int64(0);
          auto balance = row.get_opt_real(1);
          if (!id) return fail(id.error());
          if (!balance) return fail(balance.error());
          const auto it = later->find(*id);
          const std::int64_t net =
              db::line_cents(balance->value_or(0)).value_or(0) - (it == later->end() ? 0 : it->second.net());
          bool listed = net != 0;
          if (!listed) {
            // A zero balance on the date says nothing about whether lines were posted by then.
            auto found = any_line_through(c, *id, as_of);
            if (!found) return fail(found.error());
            listed = *found;
          }
          standing[*id] = {net, listed};
          return {};
        });
    if (!walked) return fail(walked.error());
  }

  std::int64_t total_debits = 0, total_credits = 0;
  auto walked =
      db::query_each(c, "SELECT id, account_number, name FROM accounts ORDER BY account_number",
                     [&](const db::Statement& row) -> Status {
                       auto id = row.get_int64(0);
                       auto number = row.get_text(1);
                       auto name = row.get_text(2);
                       if (!id) return fail(id.error());
                       if (!number) return fail(number.error());
                       if (!name) return fail(name.error());
                       const auto it = standing.find(*id);
                       if (it == standing.end() || !it->second.listed) return {};
                       const std::int64_t net = it->second.net;

                       LedgerTrialBalanceEntry e;
                       e.account_number = std::move(*number);
                       e.account_name = std::move(*name);
                       if (net > 0)
                         e.debit_balance = db::amount_of(net), total_debits += net;
                       else if (net < 0)
                         e.credit_balance = db::amount_of(-net), total_credits -= net;
                       tb.entries.push_back(std::move(e));
                       return {};
                     });
  if (!walked) return fail(walked.error());
  tb.total_debits = db::amount_of(total_debits);
  tb.total_credits = db::amount_of(total_credits);
  tb.is_balanced = total_debits == total_credits;
  return tb;
}

}  // namespace velquorn::ledger_service
