#include "common/number_text.h"

#include <charconv>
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

}  // namespace velquorn::number_text
