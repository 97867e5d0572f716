/*
 * Turns date text into calendar values and back, and words the refusals for text that is no date.
 * The strict reading is the default, and display, is_valid and parse_iso_date rest on it; the
 * loose one serves validate_date, which judges form alone. The functions keep no shared state, so
 * they can be called in any order.
 */
#include "common/dates.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "common/json.h"
#include "common/text.h"
#include "common/text_cut.h"

namespace velquorn::dates {

namespace {
// True for an empty view as well; parse passes slices of fixed width, so none is empty there.
bool digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}
// Checks nothing itself: digits must have passed first. The slices hold at most four digits, so
// the int cannot overflow.
int to_int(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// An optional "+" and one or more ASCII digits, whose value fits `max`.
std::optional<std::uint32_t> read_unsigned(std::string_view piece, std::uint32_t max) {
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so a long run of digits stops here before the 64-bit value can
    // wrap; leading zeros cost nothing, and "0007" gives 7.
    if (v > max) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

std::optional<std::chrono::year_month_day> parse_loose(std::string_view t) {
  const auto first = t.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = t.find('-', first + 1);
  // Exactly two "-" are allowed, so a minus sign can never be part of a number: "2024--3-5" is
  // refused for its third one.
  if (second == std::string_view::npos || t.find('-', second + 1) != std::string_view::npos)
    return std::nullopt;
  const auto year = read_unsigned(t.substr(0, first), 65535);
  const auto month = read_unsigned(t.substr(first + 1, second - first - 1), 255);
  const auto day = read_unsigned(t.substr(second + 1), 255);
  if (!year || !month || !day || *year < 1900 || *year > 2100 || *month < 1 || *month > 12 ||
      *day < 1 || *day > 31)
    return std::nullopt;
  return std::chrono::year_month_day{std::chrono::year{static_cast<int>(*year)},
                                     std::chrono::month{*month}, std::chrono::day{*day}};
}

}  // namespace

std::optional<std::chrono::year_month_day> parse(std::string_view t, Form form) {
  if (form == Form::Loose) return parse_loose(t);
  // The length is tested first, which keeps the two index reads and the slices below within the
  // text.
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  const auto y = t.substr(0, 4), m = t.substr(5, 2), d = t.substr(8, 2);
  if (!digits(y) || !digits(m) || !digits(d)) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year{to_int(y)},
                                        std::chrono::month{static_cast<unsigned>(to_int(m))},
                                        std::chrono::day{static_cast<unsigned>(to_int(d))}};
  // Digits alone still let through month 13 or "2023-02-29"; ok() tests the day against its month
  // and leap year.
  if (!ymd.ok()) return std::nullopt;
  return ymd;
}

bool is_valid(std::string_view text) { return parse(text).has_value(); }

Result<std::chrono::year_month_day> parse_iso_date(std::string_view text) {
  if (auto d = parse(text, Form::Strict)) return *d;
  // Echoed as received, except that a text far longer than any date is cut short: a megabyte of
  // it is no message.
  return fail(AppError::validation(
      unicode::echoed(text) +
      " is not a date"));
}

std::string display(std::string_view stored) {
  static constexpr std::string_view kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::string_view text = unicode::trim_white_space(stored);
  const auto d = parse(text);
  if (!d) return std::string(text);
  // The strict parse guarantees a month from 1 to 12, so the index stays inside the table:
  // "2025-03-07" takes entry 2, "Mar".
  return fmt::format("{} {}, {}", kMonths[static_cast<unsigned>(d->month()) - 1],
                     static_cast<unsigned>(d->day()), static_cast<int>(d->year()));
}

// Pads to the width the strict parse requires, so year 987 is written "0987". The date is not
// tested with ok() here.
std::string format(std::chrono::year_month_day d) {
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()),
                     static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
}

Status validate_date(std::string_view value, std::string_view label) {
  if (unicode::trim_white_space(value).empty())
    return fail(AppError::validation(fmt::format("{} cannot be empty", label)));
  // Separates wrong form from wrong values: "2024/01/05" is refused here, "2024-13-05" by the
  // parse below. "2024-02-30" passes both.
  if (std::count(value.begin(), value.end(), '-') != 2)
    return fail(AppError::validation(fmt::format("{} must be in YYYY-MM-DD format", label)));
  if (!parse(value, Form::Loose))
    return fail(
        AppError::validation(fmt::format("{} must be a valid date in YYYY-MM-DD format", label)));
  return {};
}

std::optional<std::chrono::year_month_day> add_days(std::chrono::year_month_day date, long long days) {
  // Far beyond any year a date is written with, and far inside what the calendar types hold.
  constexpr long long kLimit = 4'000'000;
  // Refused before the sum, so a huge count never reaches the calendar arithmetic.
  if (days > kLimit || days < -kLimit) return std::nullopt;
  // Going through a day count carries over months and leap days: 2024-01-31 plus 30 gives
  // 2024-03-01.
  const std::chrono::year_month_day out{std::chrono::sys_days{date} + std::chrono::days{days}};
  if (!out.ok() || int(out.year()) < 1 || int(out.year()) > 9999) return std::nullopt;
  return out;
}

unsigned days_in_month(int year, unsigned month) {
  const std::chrono::year_month_day_last last{std::chrono::year{year} / std::chrono::month{month} /
                                              std::chrono::last};
  // A month such as 0 or 13 has no last day to ask for.
  if (!last.ok()) return 28;
  return static_cast<unsigned>(last.day());
}

}  // namespace velquorn::dates
