/*
 * Steps a schedule date forward by its frequency and interval. The text is first parsed into a
 * calendar date, then weekly kinds count in days and the others in whole months, with the day of
 * the month fitted afterwards. A step outside the supported range returns the from-date, so the
 * result is not always later than the input.
 */
#include "models/ledger/recurrence.h"

#include <chrono>
#include <optional>

#include "common/clock.h"
#include "common/dates.h"

namespace velquorn::recurrence {

namespace {

using namespace std::chrono;

// Digits, "-", digits, "-", digits: year up to four digits, month and day up to two.
std::optional<year_month_day> read_date(std::string_view text) {
  int parts[3] = {0, 0, 0};
  const std::size_t widths[3] = {4, 2, 2};
  std::size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (pos >= text.size() || text[pos] != '-') return std::nullopt;
      ++pos;
    }
    std::size_t digits = 0;
    // The width limit ends a part early, so "2024-1-5" reads, while "2024-001-05" stops after "00"
    // and fails on the missing dash.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < widths[i]) {
      parts[i] = parts[i] * 10 + (text[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
  }
  // Text left after the day, such as a time, makes the whole date unreadable.
  if (pos != text.size()) return std::nullopt;
  const year_month_day ymd{year{parts[0]}, month{static_cast<unsigned>(parts[1])},
                           day{static_cast<unsigned>(parts[2])}};
  // Rejects dates that parse but do not exist, such as 2025-02-30.
  if (!ymd.ok()) return std::nullopt;
  return ymd;
}

unsigned days_in(year y, month m) { return static_cast<unsigned>((y / m / last).day()); }

}  // namespace

std::string next_run_date(models::RecurrenceFrequency frequency, std::string_view from_date,
                          std::int32_t interval_count) {
  using models::RecurrenceFrequency;
  const year_month_day from = read_date(from_date).value_or(clock::today());
  const std::int64_t n = interval_count;

  if (frequency == RecurrenceFrequency::Weekly || frequency == RecurrenceFrequency::Biweekly) {
    // n is 64-bit, so even the largest interval times 14 does not overflow before the limit check
    // below.
    const std::int64_t step = (frequency == RecurrenceFrequency::Weekly ? 7 : 14) * n;
    const std::int64_t target = static_cast<std::int64_t>(sys_days{from}.time_since_epoch().count()) + step;
    // Keep within the years the calendar types hold.
    constexpr std::int64_t kLimit = 11'000'000;  // days: about 30,000 years either way
    if (target > kLimit || target < -kLimit) return dates::format(from);
    return dates::format(year_month_day{sys_days{days{target}}});
  }

  const std::int64_t months = frequency == RecurrenceFrequency::Monthly     ? n
                              : frequency == RecurrenceFrequency::Quarterly ? 3 * n
                                                                             : 12 * n;
  // Months are counted from January of year 0. For 2024-11 plus 3 months, t is 24288 + 10 + 3 =
  // 24301, which gives year 2025 and month 2.
  const std::int64_t t = static_cast<std::int64_t>(static_cast<int>(from.year())) * 12 +
                         (static_cast<unsigned>(from.month()) - 1) + months;
  // Floor division, so a step back before year 0 still gives a month from 1 to 12.
  std::int64_t new_year = t / 12;
  if (t % 12 < 0) --new_year;
  const std::int64_t new_month = t - 12 * new_year + 1;
  // Checked while still 64-bit, because narrowing to int first could turn a huge year into a
  // plausible one.
  if (new_year < static_cast<int>(year::min()) || new_year > static_cast<int>(year::max()))
    return dates::format(from);
  const year y{static_cast<int>(new_year)};
  const month m{static_cast<unsigned>(new_month)};
  const unsigned target_len = days_in(y, m);
  const unsigned old_day = static_cast<unsigned>(from.day());
  const unsigned old_len = days_in(from.year(), from.month());
  // One month on, 2025-01-30 goes to 02-28, 2025-02-28 (a last day) to 03-31, and 2025-01-15 to
  // 02-15.
  const unsigned new_day = (old_day == old_len || old_day >= target_len) ? target_len : old_day;
  const year_month_day result{y, m, day{new_day}};
  if (!result.ok()) return dates::format(from);
  return dates::format(result);
}

}  // namespace velquorn::recurrence
