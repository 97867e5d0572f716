#pragma once
// A period of dates split the way the totals by month answer it: a run of whole months read from
// the totals, and at each end the days of a part month read from the lines, added, or taken away
// from a whole month when that reads fewer days (a period starting on the 20th reads the 11 days
// to the month's end, one starting on the 5th takes the first 4 days off the whole month).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquorn::db {

// Lines of entries dated within the bounds ("YYYY-MM" or "YYYY-MM-DD" texts, compared as text
// against the entry's date), counted `sign` times.
struct DayRange {
  std::string from;
  bool from_inclusive = true;
  std::string to;
  bool to_inclusive = true;
  int sign = 1;
  // "je.entry_date >= ?" / "je.entry_date > ?", and the upper bound likewise: fixed texts.
  std::string_view from_op() const { return from_inclusive ? ">=" : ">"; }
  std::string_view to_op() const { return to_inclusive ? "<=" : "<"; }
};

struct MonthSpan {
  // The whole months "YYYY-MM" through "YYYY-MM", inclusive; none at an end that is open. When
  // `whole_months` is false no month is read whole.
  std::optional<std::string> first_month;
  std::optional<std::string> last_month;
  bool whole_months = true;
  std::vector<DayRange> days;
};

// Where a date cuts the lines, as the kept totals answer it: the lines before the date (or through
// it) are the whole months before the date's month (or through it) and, counted `sign` times, the
// kept days of that month from `low` to `high`. A date late in its month takes the days after it
// away from the whole month; an early one adds the days before it, so either way at most half a
// month of days is read.
struct DateCut {
  std::string month;
  bool month_included = false;
  std::string low, high;
  // "day >= ?" / "day > ?" and "day < ?" / "day <= ?": fixed texts.
  std::string_view low_op, high_op;
  int sign = 1;
  // Whether the cut counts the whole month `m` ("YYYY-MM").
  bool counts_month(std::string_view m) const { return m < month || (month_included && m == month); }
};

// The cut before `date` ("YYYY-MM-DD"), or through it when `inclusive`.
DateCut cut_at(std::string_view date, bool inclusive);

// The split of the dates from `from` through `to` (both inclusive, either open when absent).
// None when a bound is not a strict date or the period is empty: the lines answer those alone.
std::optional<MonthSpan> split_by_months(std::optional<std::string_view> from, std::optional<std::string_view> to);

}  // namespace velquorn::db
