#pragma once
// Numbers as outside files write them. Two readers, because files write two kinds of figure:
// counts and quantities, which must be plain numbers ("1,000" is not read as a thousand, nor
// as one), and money, which arrives dressed in currency signs, separators and brackets that are
// dropped before reading. Brackets do not make a negative: imports that need a sign carry a
// minus.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velquorn::number_text {

// The standard decimal form: an optional sign, digits with an optional point and exponent, and
// the words inf, infinity and nan in any letter case. Nothing else, not even white space.
std::optional<double> read_plain_number(std::string_view text);

// Keeps only '0'-'9', '-' and '.', in order, and reads what is left as a plain number: "$1,234.50"
// reads 1234.5, "(12.00)" 12, "12 USD" 12; "1-2" and a text with no digit give none.
std::optional<double> parse_amount_text(std::string_view text);

// A whole number as protocols write one: an optional "+" or "-", then one or more ASCII digits
// and nothing else, within the 32-bit range.
std::optional<std::int32_t> read_whole_number_32(std::string_view text);
// --- writing -------------------------------------------------------------------------------------
// Both give the fewest digits that read back as the same double, so a figure survives the trip
// through a file unchanged.

// Plain decimal, never an exponent: 100 for 100.0, 0.30000000000000004, a 1 and 21 zeros for 1e21,
// -0, inf, -inf, nan. What a spreadsheet cell or a CSV field holds.
std::string decimal_text(double value);

// A JSON number that still reads as a real: a point or an exponent always shows. From 1e-5 up to
// (not including) 1e16 in magnitude it is decimal with at least one digit after the point (5.0,
// 0.00001), beyond that an exponent with a lower-case "e" and no plus sign or leading zero (1e16,
// 1.5e300, 9.9e-6); zero is 0.0 or -0.0. None for NaN and the infinities, which JSON cannot hold.
std::optional<std::string> json_real_text(double value);

}  // namespace velquorn::number_text
