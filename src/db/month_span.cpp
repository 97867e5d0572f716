/*
 * Turns dates into text bounds and signs, so that a balance or a period can be answered from whole
 * months plus or minus a few days; nothing is read from the database here. cut_at works on the
 * text of one date without parsing it and switches sides at day 16, while split_by_months parses
 * its bounds and weighs the real length of the month.
 */
#include "db/month_span.h"

#include <chrono>

#include <fmt/format.h>

#include "common/dates.h"
#include "db/month_balances.h"

namespace velquorn::db {

namespace {

using namespace std::chrono;

// Zero padding keeps the order of the texts the same as the order of the months.
std::string month_text(year_month m) {
  return fmt::format("{:04}-{:02}", static_cast<int>(m.year()), static_cast<unsigned>(m.month()));
}

}  // namespace

DateCut cut_at(std::string_view date, bool inclusive) {
  DateCut c;
  c.month = std::string(month_of(date));
  // The size test comes before substr(8, 2), which throws on a text shorter than 8 characters.
  const bool late = c.month.size() == 7 && c.month.back() >= '0' && c.month.back() <= '9' && date.size() >= 10 &&
                    date.substr(8, 2) >= "16";
  if (late) {
    // Every text from the month up to `next` (its last character raised by one) begins with the
    // month, and no other does: that range holds exactly the days of one month.
    std::string next = c.month;
    // A last digit of 9 becomes ':', which sorts right after it: "2024-09" gives "2024-0:".
    ++next.back();
    c.month_included = true;
    c.low = std::string(date);
    // The range holds what is taken away, so an inclusive cut leaves the date itself out of it.
    c.low_op = inclusive ? ">" : ">=";
    c.high = std::move(next);
    c.high_op = "<";
    c.sign = -1;
  } else {
    c.low = c.month;
    c.low_op = ">=";
    c.high = std::string(date);
    c.high_op = inclusive ? "<=" : "<";
  }
  return c;
}

std::optional<MonthSpan> split_by_months(std::optional<std::string_view> from, std::optional<std::string_view> to) {
  std::optional<year_month_day> f, t;
  if (from) {
    f = dates::parse(*from);
    if (!f) return std::nullopt;
  }
  if (to) {
    t = dates::parse(*to);
    if (!t) return std::nullopt;
  }
  if (f && t && *f > *t) return std::nullopt;

  MonthSpan out;
  std::optional<year_month> first, last;  // the whole months, before the ends are settled
  if (f) first = year_month{f->year(), f->month()};
  if (t) last = year_month{t->year(), t->month()};
  const auto days_of = [](year_month m) {
    return dates::days_in_month(static_cast<int>(m.year()), static_cast<unsigned>(m.month()));
  };

  if (f && t && *first == *last) {
    // One month: its days from the lines, or the whole month less the days outside the period.
    const unsigned n = days_of(*first), d0 = static_cast<unsigned>(f->day()), d1 = static_cast<unsigned>(t->day());
    const unsigned inside = d1 - d0 + 1, outside = n - inside;
    // From the 5th to the 28th of a 30-day month, 24 days are inside and 6 outside, so the month
    // is read whole less days 1 to 4 and 29 to 30.
    if (outside >= inside) {
      out.whole_months = false;
      out.days.push_back({std::string(*from), true, std::string(*to), true, 1});
      return out;
    }
    const std::string m = month_text(*first);
    out.first_month = out.last_month = m;
    if (d0 > 1) out.days.push_back({m, true, std::string(*from), false, -1});
    if (d1 < n) out.days.push_back({std::string(*to), false, month_text(*first + months{1}), false, -1});
    return out;
  }

  if (f && static_cast<unsigned>(f->day()) > 1) {
    const unsigned n = days_of(*first), before = static_cast<unsigned>(f->day()) - 1;
    const std::string m = month_text(*first), next = month_text(*first + months{1});
    // Day 20 of 30 has 19 days before it, more than the 11 left, so those 11 are added and the
    // whole months start one later.
    if (before <= n - before) {
      out.days.push_back({m, true, std::string(*from), false, -1});
    } else {
      out.days.push_back({std::string(*from), true, next, false, 1});
      *first += months{1};
    }
  }
  if (t && static_cast<unsigned>(t->day()) < days_of(*last)) {
    const unsigned n = days_of(*last), after = n - static_cast<unsigned>(t->day());
    const std::string m = month_text(*last), next = month_text(*last + months{1});
    if (after <= n - after) {
      out.days.push_back({std::string(*to), false, next, false, -1});
    } else {
      out.days.push_back({m, true, std::string(*to), true, 1});
      *last -= months{1};
    }
  }
  if (first) out.first_month = month_text(*first);
  if (last) out.last_month = month_text(*last);
  // From 20 March to 10 April both ends are added as days, leaving first at April and last at
  // March.
  if (first && last && *first > *last) out.whole_months = false;
  return out;
}

}  // namespace velquorn::db
