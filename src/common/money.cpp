#include "common/money.h"

#include <fmt/format.h>

#include <cmath>

namespace velquorn::money {

double round_cents(double amount) {
  // Scaling alone misrounds values such as 1.005 (stored as 1.00499999...). Nudging by a few
  // ulps of the scaled value before rounding keeps decimal halves rounding away from zero
  // without disturbing values that are genuinely below the half.
  const double scaled = amount * 100.0;
  const double nudged = scaled + std::copysign(std::abs(scaled) * 4 * 2.220446049250313e-16, scaled);
  return std::round(nudged) / 100.0;
}

bool same_amount(double a, double b) { return std::abs(a - b) < 0.005; }

bool is_bookable(double amount) {
  // NaN fails the comparison, infinities exceed the bound; the bound is compared after rounding
  // to cents, as the amount would be booked, so 999,999,999,999.991 passes and .995 does not.
  // (At this size a double is only about 1/64 of a cent apart, and round_cents' nudge carries
  // .994 up as well.)
  if (!std::isfinite(amount)) return false;
  const double cents = std::round(round_cents(amount) * 100.0);
  return std::abs(cents) <= static_cast<double>(kMaxCents);
}

Status check_amount(double amount, std::string_view label) {
  if (is_bookable(amount)) return {};
  return fail(AppError::validation(
      fmt::format("{} must be a number no larger than 999,999,999,999.99 either way", label)));
}

std::optional<std::int64_t> to_cents(double amount) {
  if (!is_bookable(amount)) return std::nullopt;
  return std::llround(round_cents(amount) * 100.0);
}

std::optional<std::int64_t> add_cents(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

AppError sum_too_large() {
  return AppError::validation("The amounts add up to more than the books can hold");
}

}  // namespace velquorn::money
