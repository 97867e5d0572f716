#pragma once
// Figures and address lines as a printed document or a form shows them, for every domain that
// prints: the documents' renderers and payroll's forms and certificates alike.
#include <optional>
#include <string>
#include <string_view>

namespace velquorn::printed_text {

// The amount as the page shows money, so a printed figure reads as it does on screen: a minus
// sign before the currency's symbol, thousands grouped by commas, exactly two decimals (-$12.50,
// €1,234,567.89, C$3.00). The digits are the standard fixed-point rounding of the double.
std::string format_money(double amount, std::string_view currency_code);

// "1234567.89" (unsigned digits, an optional fraction) as "1,234,567.89".
std::string group_thousands(std::string_view fixed);

// The place line of an address: "Springfield, IL 62701", "IL 62701", "Springfield 62701".
std::string place_line(const std::optional<std::string>& city,
                       const std::optional<std::string>& state,
                       const std::optional<std::string>& postal_code);

}  // namespace velquorn::printed_text
