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

}  // namespace velquorn::number_text
