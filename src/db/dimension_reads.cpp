/*
 * Answers debit and credit totals for date spans from the kept month and day tables instead of the
 * lines themselves. Both readers take whole months first and then correct the part months at a
 * span's edges with day rows, each row carrying a sign that says whether it is added or taken
 * away. One reader applies the signs itself and returns sums by account for many spans; the other
 * passes each row and its sign to a callback. A failed read or an overflow ends the work with an
 * error, and no partial sums are returned.
 */
#include "db/dimension_reads.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include <fmt/format.h>

#include "db/all_rows.h"
#include "db/database.h"
#include "db/month_balances.h"
#include "db/month_span.h"

namespace velquorn::db {

namespace {

// A row's account (column 0) and its debit and credit cents (columns 1 and 2).
Result<std::array<std::int64_t, 3>> account_and_cents(const Statement& row) {
  std::array<std::int64_t, 3> v{};
  for (int i = 0; i < 3; ++i) {
    auto n = row.get_int64(i);
    if (!n) return fail(n.error());
    v[static_cast<std::size_t>(i)] = *n;
  }
  return v;
}

// An account not yet in the map starts from zero. After an overflow the sums are no longer usable,
// so the failure has to end the whole read.
Status add_row(KeptCentsByAccount& to, std::int64_t account, std::int64_t debit, std::int64_t credit, int sign) {
  auto& sums = to[account];
  // As SQLite's SUM answers a total beyond what an integer holds.
  if (__builtin_add_overflow(sums.debit, sign * debit, &sums.debit) ||
      __builtin_add_overflow(sums.credit, sign * credit, &sums.credit))
    return fail(AppError::other("integer overflow"));
  return {};
}

}  // namespace

Result<std::vector<KeptCentsByAccount>> account_cents_by_span(Connection& c, std::span<const DaySpan> spans) {
  std::vector<KeptCentsByAccount> out(spans.size());
  if (spans.empty()) return out;
  // Each span is the cut at its end less the cut before its start.
  struct Ends {
    DateCut through, before;
  };
  std::vector<Ends> ends;
  ends.reserve(spans.size());
  std::string first, last;
  for (const auto& s : spans) {
    // The end cut takes in its own day and the start cut leaves its day out, so the difference
    // keeps both edge days.
    ends.push_back({cut_at(s.to, true), cut_at(s.from, false)});
    for (const DateCut* cut : {&ends.back().through, &ends.back().before}) {
      // Spans may come in any order, so the bounds are gathered over every cut. Month texts
      // compare in date order.
      if (first.empty() || cut->month < first) first = cut->month;
      if (last.empty() || cut->month > last) last = cut->month;
    }
  }
  std::unordered_set<std::int64_t> chart;
  if (auto r = query_each(c, "SELECT id FROM accounts",
                          [&](const Statement& row) -> Status {
                            auto id = row.get_int64(0);
                            if (!id) return fail(id.error());
                            chart.insert(*id);
                            return {};
                          });
      !r)
    return fail(r.error());
  // Months before the first cut's month are in both cuts of every span and cancel out; months
  // after the last in none. The rest are read once, account by account of the chart.
  auto months = query_each(
      c,
      "SELECT m.account_id, m.debit_cents, m.credit_cents, m.month FROM accounts a "
      "CROSS JOIN perf_account_months m WHERE m.account_id = a.id AND m.month >= ?1 AND m.month <= ?2",
      [&](const Statement& row) -> Status {
        auto v = account_and_cents(row);
        if (!v) return fail(v.error());
        const std::string_view month = row.text_view(3);
        for (std::size_t i = 0; i < ends.size(); ++i) {
          // For 2024-03-10 through 2024-05-20, January is in both cuts (1 - 1 = 0) and is skipped,
          // while April is only in the end cut (1 - 0 = 1) and is added.
          const int sign =
              (ends[i].through.counts_month(month) ? 1 : 0) - (ends[i].before.counts_month(month) ? 1 : 0);
          if (sign == 0) continue;
          if (auto r = add_row(out[i], (*v)[0], (*v)[1], (*v)[2], sign); !r) return r;
        }
        return {};
      },
      first, last);
  if (!months) return fail(months.error());
  for (std::size_t i = 0; i < ends.size(); ++i) {
    for (const auto& [cut, side] : {std::pair{&ends[i].through, 1}, {&ends[i].before, -1}}) {
      // The start cut is subtracted, so its day rows change sign: days it takes away from its
      // month (-1) come back as -1 * -1 = 1.
      const int sign = side * cut->sign;
      auto days = query_each(
          c,
          fmt::format("SELECT account_id, debit_cents, credit_cents FROM perf_account_day_lines "
                      "WHERE day {} ?1 AND day {} ?2",
                      cut->low_op, cut->high_op),
          [&](const Statement& row) -> Status {
            auto v = account_and_cents(row);
            if (!v) return fail(v.error());
            // The day query does not join accounts as the month query does, so rows of accounts
            // outside the chart are dropped here.
            if (!chart.contains((*v)[0])) return {};
            return add_row(out[i], (*v)[0], (*v)[1], (*v)[2], sign);
          },
          cut->low, cut->high);
      if (!days) return fail(days.error());
    }
  }
  // Rows that cancel out, such as 700 added and 700 taken away, leave an entry of zeros. An
  // account with equal but nonzero debit and credit stays.
  for (auto& by_account : out)
    std::erase_if(by_account, [](const auto& kv) { return kv.second.debit == 0 && kv.second.credit == 0; });
  return out;
}

Result<bool> each_location_row(Connection& c, std::string_view from, std::string_view to, const LocationVisit& visit) {
  const auto span = split_by_months(std::optional<std::string_view>(from), std::optional<std::string_view>(to));
  if (!span) return false;
  const auto read = [&](std::string_view table, std::string_view key, std::string_view low_op,
                        std::string_view low, std::string_view high_op, std::string_view high, int sign) -> Status {
    // The texts are fixed (the comparisons come from the split, never from a value); the bounds
    // are bound.
    const std::string sql = fmt::format(
        "SELECT account_id, location_id, debit_cents, credit_cents FROM {0} WHERE {1} {2} ?1 AND {1} {3} ?2", table,
        key, low_op, high_op);
    return query_each(
        c, sql,
        [&](const Statement& row) -> Status {
          std::int64_t v[4];
          for (int i = 0; i < 4; ++i) {
            auto n = row.get_int64(i);
            if (!n) return fail(n.error());
            v[i] = *n;
          }
          // The cents go out unsigned by the read, so the visitor must apply the sign, and must
          // copy them if it keeps them. Rows are handed over as they are read: if a later one
          // fails, the visitor has already seen some and must discard its sums.
          visit(v[0], v[1], KeptCents{v[2], v[3]}, sign);
          return {};
        },
        low, high);
  };
  if (span->whole_months)
    if (auto r = read("perf_dimension_months", "month", ">=", span->first_month.value_or(""), "<=",
                      span->last_month.value_or("9999-99"), 1);
        !r)
      return fail(r.error());
  // For 2024-06-01 through 2024-06-28, June comes whole with sign 1 and then the rows of the 29th
  // and 30th with sign -1.
  for (const auto& days : span->days)
    if (auto r = read("perf_dimension_days", "day", days.from_op(), days.from, days.to_op(), days.to, days.sign); !r)
      return fail(r.error());
  return true;
}

}  // namespace velquorn::db
