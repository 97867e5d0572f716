#pragma once
// Money is a double as stored; every rounding goes through round_cents so that all writers agree.
//
// A double holds every whole number of cents exactly only below 2^53 (about 9.0e15 cents), and a
// sum of int64 cents overflows near 9.2e18. Amounts entering the books are therefore bounded far
// below both: with at most kMaxAmount per figure, a line, an entry's total and a running balance
// of many entries all stay exact in cents, and every sum of cents is still checked.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "common/error.h"

namespace velquorn::money {

// The largest amount, either sign, that the books take: 999,999,999,999.99.
inline constexpr std::int64_t kMaxCents = 99'999'999'999'999;
inline constexpr double kMaxAmount = 999'999'999'999.99;

// Rounds to whole cents, half away from zero (2.345 -> 2.35, -2.345 -> -2.35).
double round_cents(double amount);

// A rate of pay worked out from a larger figure (a salary's hourly rate) to six decimals, half
// away from zero: finer than a cent, so hours times the rate still come to the right cents
// (24.0384615 -> 24.038462).
double round_pay_rate(double rate);

// Down to whole cents: the fraction of a cent dropped, for a figure that must not pass a limit
// (a deduction capped at a share of pay). Takes the same few-ulps nudge as round_cents first, so
// an amount that is a whole number of cents in decimal (0.29, stored as 0.28999...) stays that
// amount rather than losing a cent. Meant for amounts of zero or more.
double truncate_cents(double amount);

// Half a cent: amounts closer than this are the same amount.
//
// The one pitfall: an amount worked out in doubles is almost never a whole number of cents
// (0.1 + 0.2 - 0.3 is 5.5e-17, 1.005 - 1 is 0.00499999...), so no figure of the books is ever
// compared with 0 or with another amount exactly; it is compared across half a cent through the
// tests below. Half a cent exactly is on the edge: a test that takes it as "nothing" and one that
// takes it as "a cent" differ there, so each test states which side the edge is on, and a caller
// picks the one whose edge it means. None of them is true of NaN, nor is its opposite: write the
// test as the question asked (is_positive, not !is_zero) where a NaN may reach it.
inline constexpr double kHalfCent = 0.005;

// The same half cent inside SQL text (a fixed literal, no outside value), spliced into a
// statement at compile time so that its text, and the statement cache's key, stay one constant.
#define VELQUORN_SQL_HALF_CENT "0.005"

// An entry's debits and credits balance when they differ by less than half a cent, the edge
// itself out (as same_amount takes it, and as the books' own check does): the posting core
// refuses anything more, so no entry it takes leaves the books a cent apart.
inline constexpr double kBalanceTolerance = kHalfCent;

// Debits against credits by the posting core's rule: |debits - credits| < kBalanceTolerance.
bool in_balance(double debits, double credits);

// Two amounts closer than half a cent are the same amount: |a - b| < 0.005.
bool same_amount(double a, double b);

// Less than half a cent either way, so it rounds to no cents: |a| < 0.005.
bool is_zero(double a);

// At most half a cent either way, the half cent itself counted as nothing: |a| <= 0.005.
bool within_half_cent(double a);

// More than half a cent above zero: a > 0.005 (half a cent exactly is not positive).
bool is_positive(double a);

// At least half a cent above zero, the half cent itself counted as a cent: a >= 0.005.
bool reaches_cent(double a);

// More than half a cent below zero: a < -0.005.
bool is_negative(double a);

// `a` is more than half a cent above `b`: a > b + 0.005 (an amount that exceeds a balance).
bool exceeds(double a, double b);

// Finite and no larger than kMaxAmount either way (after rounding to cents).
bool is_bookable(double amount);

// Refuses an amount that is not bookable: "{label} must be a number no larger than
// 999,999,999,999.99 either way".
Status check_amount(double amount, std::string_view label);

// The figures that are not amounts get bounds of their own, each what that kind of figure can
// mean. Every one is also far inside the range where the products and sums the program makes of
// them (hours times a rate times a multiplier, a quantity times a price, many paychecks' hours)
// stay finite and exact to the cent, so a refusal at entry is the only place such a figure can
// go wrong. NaN and the infinities fail every check.
//
// A number of hours: a leap year's 8,784 at most, either way.
inline constexpr double kMaxHours = 8'784;
// A rate of pay, per hour or per year: at most 9,999,999.99 either way (so a year of hours at the
// largest multiplier stays an amount the books hold).
inline constexpr double kMaxPayRate = 9'999'999.99;
// An overtime or double-time multiplier: from 0 to 10.
inline constexpr double kMaxMultiplier = 10;
// A quantity of goods or services: at most 999,999,999 either way. Quantities carry fractions
// finer than a cent, so they keep more room below 2^53 than amounts do, and a quantity times the
// smallest price is still an amount.
inline constexpr double kMaxQuantity = 999'999'999;

// "{label} must be a number of hours no larger than 8,784 (a year's) either way".
Status check_hours(double hours, std::string_view label);
// "{label} must be a number no larger than 9,999,999.99 either way".
Status check_pay_rate(double rate, std::string_view label);
// "{label} must be a multiplier from 0 to 10".
Status check_multiplier(double multiplier, std::string_view label);
// A percentage from 0 to `most` (100 unless said): "{label} must be between 0 and {most}".
Status check_percent(double percent, std::string_view label, double most = 100);
// A rate written as a fraction (0.062 for 6.2%): "{label} must be a rate from 0 to 1 (0% to
// 100%)".
Status check_rate(double rate, std::string_view label);
// "{label} must be a number no larger than 999,999,999 either way".
Status check_quantity(double quantity, std::string_view label);

// A figure with the name its refusal gives it.
struct Named {
  double value;
  std::string_view label;
};
// The first refusal of `check` over the figures, in their order; none when all are within it.
Status check_all(std::initializer_list<Named> figures,
                 Status (*check)(double, std::string_view) = check_amount);

// Whole cents of a bookable amount (half away from zero); none for any other.
std::optional<std::int64_t> to_cents(double amount);

// Whole cents of any finite amount whose cents fit an int64, bookable or not (half away from
// zero, without round_cents' nudge): figures older files hold beyond the bound taken today still
// count. None for any other.
std::optional<std::int64_t> to_cents_unbounded(double amount);

// The amount of a number of cents, rounded once however large.
double from_cents(std::int64_t cents);

// a + b, or none when the sum leaves the range of int64.
std::optional<std::int64_t> add_cents(std::int64_t a, std::int64_t b);

// Refusal for a sum of cents that left the range: "The amounts add up to more than the books can
// hold".
AppError sum_too_large();

}  // namespace velquorn::money
