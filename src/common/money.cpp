#include "common/money.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <string>

namespace velquorn::money {

double round_cents(double amount) {
  // Scaling alone misrounds values such as 1.005 (stored as 1.00499999...). Nudging by a few
  // ulps of the scaled value before rounding keeps decimal halves rounding away from zero
  // without disturbing values that are genuinely below the half.
  const double scaled = amount * 100.0;
  const double nudged = scaled + std::copysign(std::abs(scaled) * 4 * 2.220446049250313e-16, scaled);
  return std::round(nudged) / 100.0;
}

double round_pay_rate(double rate) {
  // Through the hundredths of ten-thousandths, so the sixth place comes out as a plain rounding of
  // the scaled value gives it.
  return std::round(rate * 10000.0 * 100.0) / 100.0 / 10000.0;
}

double truncate_cents(double amount) {
  const double scaled = amount * 100.0;
  return std::floor(scaled + std::abs(scaled) * 4 * 2.220446049250313e-16) / 100.0;
}

bool in_balance(double debits, double credits) { return std::abs(debits - credits) < kBalanceTolerance; }

bool same_amount(double a, double b) { return std::abs(a - b) < kHalfCent; }

bool is_zero(double a) { return std::abs(a) < kHalfCent; }

bool within_half_cent(double a) { return std::abs(a) <= kHalfCent; }

bool is_positive(double a) { return a > kHalfCent; }

bool reaches_cent(double a) { return a >= kHalfCent; }

bool is_negative(double a) { return a < -kHalfCent; }

bool exceeds(double a, double b) { return a > b + kHalfCent; }

bool is_bookable(double amount) {
  // NaN fails the comparison, infinities exceed the bound; the bound is compared after rounding
  // to cents, as the amount would be booked, so 999,999,999,999.991 passes and .995 does not.
  // (At this size a double is only about 1/64 of a cent apart, and round_cents' nudge carries
  // .994 up as well.)
  if (!std::isfinite(amount)) return false;
  const double cents = std::round(round_cents(amount) * 100.0);
  return std::abs(cents) <= static_cast<double>(kMaxCents);
}

namespace {

// The one range test behind every bound: NaN fails both comparisons.
bool within(double value, double low, double high) { return value >= low && value <= high; }

Status refuse(std::string_view label, std::string_view rule) {
  return fail(AppError::validation(fmt::format("{} must be {}", label, rule)));
}

}  // namespace

Status check_amount(double amount, std::string_view label) {
  if (is_bookable(amount)) return {};
  return refuse(label, "a number no larger than 999,999,999,999.99 either way");
}

Status check_hours(double hours, std::string_view label) {
  if (within(hours, -kMaxHours, kMaxHours)) return {};
  return refuse(label, "a number of hours no larger than 8,784 (a year's) either way");
}

Status check_pay_rate(double rate, std::string_view label) {
  if (within(rate, -kMaxPayRate, kMaxPayRate)) return {};
  return refuse(label, "a number no larger than 9,999,999.99 either way");
}

Status check_multiplier(double multiplier, std::string_view label) {
  if (within(multiplier, 0, kMaxMultiplier)) return {};
  return refuse(label, "a multiplier from 0 to 10");
}

Status check_percent(double percent, std::string_view label, double most) {
  if (within(percent, 0, most)) return {};
  return refuse(label, fmt::format("between 0 and {}", most));
}

Status check_rate(double rate, std::string_view label) {
  if (within(rate, 0, 1)) return {};
  return refuse(label, "a rate from 0 to 1 (0% to 100%)");
}

Status check_quantity(double quantity, std::string_view label) {
  if (within(quantity, -kMaxQuantity, kMaxQuantity)) return {};
  return refuse(label, "a number no larger than 999,999,999 either way");
}

Status check_all(std::initializer_list<Named> figures, Status (*check)(double, std::string_view)) {
  for (const auto& f : figures)
    if (auto r = check(f.value, f.label); !r) return r;
  return {};
}

std::optional<std::int64_t> to_cents(double amount) {
  if (!is_bookable(amount)) return std::nullopt;
  return std::llround(round_cents(amount) * 100.0);
}

std::optional<std::int64_t> to_cents_unbounded(double amount) {
  const double scaled = std::round(amount * 100.0);
  if (!std::isfinite(scaled) || std::abs(scaled) >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(scaled);
}

double from_cents(std::int64_t cents) {
  // Below 2^53 the cents are exact as a double and the one division rounds once.
  constexpr std::int64_t kExact = std::int64_t{1} << 53;
  if (cents > -kExact && cents < kExact) return static_cast<double>(cents) / 100.0;
  // Beyond, reading the decimal text rounds once as well.
  const std::uint64_t whole =
      cents < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
  const std::string text = fmt::format("{}{}.{:02}", cents < 0 ? "-" : "", whole / 100, whole % 100);
  double out = 0;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out;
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
