/*
 * Checks a date's text by splitting it at each dash and holding every piece to a numeric range;
 * nothing is converted or stored.
 */
#include "services/recurring_bill_service.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "services/validation_service.h"

namespace velquorn::recurring_bill_service {

namespace {

// An optional "+" and one or more ASCII digits, whose value fits `max`.
std::optional<std::uint32_t> read_unsigned(std::string_view piece, std::uint32_t max) {
  // A "+" alone leaves an empty piece and is refused; "+05" reads as 5.
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so a long run of digits stops early and v cannot overflow.
    if (v > max) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

}  // namespace

Status validate_date(std::string_view value, std::string_view label) {
  // Trimming serves this test alone: " 2024-01-05" is still refused below, since a space is not a
  // digit.
  if (validation_service::trim_white_space(value).empty()) return fail(AppError::validation(fmt::format("{} cannot be empty", label)));

  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const auto dash = value.find('-', start);
    if (dash == std::string_view::npos) {
      // The text after the last dash, possibly empty: "2024-01-" gives three pieces and fails on
      // its day.
      pieces.push_back(value.substr(start));
      break;
    }
    pieces.push_back(value.substr(start, dash - start));
    start = dash + 1;
  }
  if (pieces.size() != 3)
    return fail(AppError::validation(fmt::format("{} must be in YYYY-MM-DD format", label)));

  const auto year = read_unsigned(pieces[0], 65535);
  const auto month = read_unsigned(pieces[1], 255);
  const auto day = read_unsigned(pieces[2], 255);
  // Missing values are tested first, so the comparisons never read an empty optional.
  if (!year || !month || !day || *year < 1900 || *year > 2100 || *month < 1 || *month > 12 ||
      *day < 1 || *day > 31)
    return fail(
        AppError::validation(fmt::format("{} must be a valid date in YYYY-MM-DD format", label)));
  return {};
}

}  // namespace velquorn::recurring_bill_service
