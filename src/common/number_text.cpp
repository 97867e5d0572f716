#include "common/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace velquorn::number_text {

std::optional<double> read_plain_number(std::string_view text) {
  // from_chars takes a leading minus but not a plus; a second sign after the plus stays refused.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v, std::chars_format::general);
  if (ec != std::errc{} || p != end) return std::nullopt;
  return v;
}

std::optional<double> parse_amount_text(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') kept += c;
  return read_plain_number(kept);
}

std::optional<std::int32_t> read_whole_number_32(std::string_view text) {
  // One sign at most, then digits only: from_chars alone would take "-" but refuse "+", and
  // after a removed "+" it would still take a second sign.
  const std::size_t digits_from = !text.empty() && (text.front() == '+' || text.front() == '-');
  if (text.size() == digits_from) return std::nullopt;
  for (std::size_t i = digits_from; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  std::int32_t v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v, 10);
  if (ec != std::errc{} || p != end) return std::nullopt;
  return v;
}

namespace {

std::string shortest(double value, std::chars_format format) {
  // The widest shortest form is a fixed one near the top of the range: over 300 digits.
  std::array<char, 400> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format);
  if (error != std::errc{}) return {};
  return std::string(buffer.data(), end);
}

}  // namespace

std::string decimal_text(double value) { return shortest(value, std::chars_format::fixed); }

std::optional<std::string> json_real_text(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double magnitude = std::fabs(value);
  if (magnitude == 0 || (magnitude >= 1e-5 && magnitude < 1e16)) {
    std::string text = shortest(value, std::chars_format::fixed);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
  }
  // "1.5e+300", "9.9e-06": the exponent loses its plus sign and its leading zeros.
  const std::string text = shortest(value, std::chars_format::scientific);
  const auto e = text.find('e');
  std::string out = text.substr(0, e + 1);
  std::size_t at = e + 1;
  if (text[at] == '+') ++at;
  else if (text[at] == '-') out += text[at++];
  while (at + 1 < text.size() && text[at] == '0') ++at;
  out.append(text, at);
  return out;
}

}  // namespace velquorn::number_text
