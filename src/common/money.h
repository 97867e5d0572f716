#pragma once
// Money is a double as stored; every rounding goes through round_cents so that all writers agree.

namespace velquorn::money {

// Rounds to whole cents, half away from zero (2.345 -> 2.35, -2.345 -> -2.35).
double round_cents(double amount);

// Two amounts closer than half a cent are the same amount.
bool same_amount(double a, double b);

}  // namespace velquorn::money
