/*
 * Turns amounts and address parts into display strings. format_money fixes the decimals first and
 * has group_thousands work on that text, so rounding carries are settled before commas are placed.
 */
#include "common/printed_text.h"

#include <algorithm>

#include <fmt/format.h>

namespace velquorn::printed_text {

std::string format_money(double amount, std::string_view currency_code) {
  std::string_view symbol = "$";
  if (currency_code == "EUR") symbol = "€";
  else if (currency_code == "GBP") symbol = "£";
  else if (currency_code == "CAD") symbol = "C$";
  else if (currency_code == "AUD") symbol = "A$";
  const std::string digits = fmt::format("{:.2f}", amount);
  // The sign comes off before grouping, which counts characters: "-123456.00" passed whole would
  // become "-,123,456.00".
  const bool negative = digits.front() == '-';
  return fmt::format("{}{}{}", negative ? "-" : "", symbol,
                     group_thousands(std::string_view(digits).substr(negative ? 1 : 0)));
}

std::string group_thousands(std::string_view fixed) {
  const std::size_t whole = std::min(fixed.find('.'), fixed.size());
  std::string grouped;
  grouped.reserve(fixed.size() + whole / 3);
  for (std::size_t i = 0; i < whole; ++i) {
    // For "1234567.89", whole is 7 and commas fall before indexes 1 and 4. The i > 0 test keeps
    // "123456" from starting with one.
    if (i > 0 && (whole - i) % 3 == 0) grouped += ',';
    grouped += fixed[i];
  }
  grouped += fixed.substr(whole);
  return grouped;
}

std::string place_line(const std::optional<std::string>& city,
                       const std::optional<std::string>& state,
                       const std::optional<std::string>& postal_code) {
  std::string line;
  if (city && !city->empty()) line = *city;
  if (state) {
    // A separator needs something before it, so a missing city leaves "IL 62701".
    if (!line.empty()) line += ", ";
    line += *state;
  }
  if (postal_code) {
    if (!line.empty()) line += " ";
    line += *postal_code;
  }
  return line;
}

}  // namespace velquorn::printed_text
