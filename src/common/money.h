#pragma once
// Money is a double as stored; every rounding goes through round_cents so that all writers agree.
//
// A double holds every whole number of cents exactly only below 2^53 (about 9.0e15 cents), and a
// sum of int64 cents overflows near 9.2e18. Amounts entering the books are therefore bounded far
// below both: with at most kMaxAmount per figure, a line, an entry's total and a running balance
// of many entries all stay exact in cents, and every sum of cents is still checked.
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/error.h"

namespace velquorn::money {

// The largest amount, either sign, that the books take: 999,999,999,999.99.
inline constexpr std::int64_t kMaxCents = 99'999'999'999'999;
inline constexpr double kMaxAmount = 999'999'999'999.99;

// Rounds to whole cents, half away from zero (2.345 -> 2.35, -2.345 -> -2.35).
double round_cents(double amount);

// Two amounts closer than half a cent are the same amount.
bool same_amount(double a, double b);

// Finite and no larger than kMaxAmount either way (after rounding to cents).
bool is_bookable(double amount);

// Refuses an amount that is not bookable: "{label} must be a number no larger than
// 999,999,999,999.99 either way".
Status check_amount(double amount, std::string_view label);

// Whole cents of a bookable amount (half away from zero); none for any other.
std::optional<std::int64_t> to_cents(double amount);

// a + b, or none when the sum leaves the range of int64.
std::optional<std::int64_t> add_cents(std::int64_t a, std::int64_t b);

// Refusal for a sum of cents that left the range: "The amounts add up to more than the books can
// hold".
AppError sum_too_large();

}  // namespace velquorn::money
