#include "common/money.h"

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

}  // namespace velquorn::money
