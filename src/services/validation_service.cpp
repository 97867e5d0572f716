/*
 * Checks typed values and turns each refusal into a validation error worded with the caller's
 * label. The empty and email checks first cut Unicode white space from both ends, decoding UTF-8
 * forwards from the front and stepping back over whole sequences from the end. The one-of check
 * compares the text exactly as given. Nothing is kept between calls, and trimming returns a view
 * into the caller's text, which must outlive it.
 */
#include "services/validation_service.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdint>
#include <optional>

namespace velquorn::validation_service {

namespace {

// The code points with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 sequence starting at `i`; nullopt for a malformed one (never white space).
std::optional<std::pair<char32_t, std::size_t>> decode_at(std::string_view s, std::size_t i) {
  // The caller keeps `i` below s.size(). Without the unsigned cast, a byte of 0x80 or more would
  // be negative where char is signed and pass the ASCII test below.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return std::pair{char32_t{b0}, std::size_t{1}};
  std::size_t len = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return std::nullopt;
  }
  // A sequence cut short by the end of the text is refused here, before the loop could read past
  // it.
  if (i + len > s.size()) return std::nullopt;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E2 80 83 starts as 0x02, becomes 0x80, then 0x2003,
    // which is white space.
    cp = (cp << 6) | (b & 0x3F);
  }
  return std::pair{cp, len};
}

// Length of the white space sequence that ends at `end` (exclusive), or 0.
std::size_t white_space_before(std::string_view s, std::size_t end) {
  // A UTF-8 sequence is at most four bytes long: try each possible start.
  for (std::size_t len = 1; len <= 4 && len <= end; ++len) {
    const std::size_t start = end - len;
    const auto lead = static_cast<unsigned char>(s[start]);
    if ((lead & 0xC0) == 0x80) continue;  // a continuation byte cannot start a sequence
    auto d = decode_at(s, start);
    // The sequence must end exactly at `end`: for "A" followed by a stray 0x80, the start found is
    // "A", whose length 1 is not 2, so nothing is trimmed.
    if (d && d->second == len && is_white_space(d->first)) return len;
    return 0;
  }
  return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view value) {
  std::size_t begin = 0;
  while (begin < value.size()) {
    auto d = decode_at(value, begin);
    if (!d || !is_white_space(d->first)) break;
    begin += d->second;
  }
  std::size_t end = value.size();
  // For a text of nothing but white space, `begin` is already at the end, so this loop is skipped
  // and the result is empty.
  while (end > begin) {
    const std::size_t n = white_space_before(value, end);
    if (n == 0) break;
    end -= n;
  }
  return value.substr(begin, end - begin);
}

Status require_non_empty(std::string_view value, std::string_view label) {
  if (trim_white_space(value).empty())
    return fail(AppError::validation(fmt::format("{} cannot be empty", label)));
  return {};
}

Status validate_email(std::string_view value, std::string_view label) {
  const std::string_view trimmed = trim_white_space(value);
  if (trimmed.empty()) return fail(AppError::validation(fmt::format("{} cannot be empty", label)));
  const auto at = trimmed.find('@');
  const bool one_at = at != std::string_view::npos && trimmed.find('@', at + 1) == std::string_view::npos;
  if (one_at) {
    const auto local = trimmed.substr(0, at);
    const auto domain = trimmed.substr(at + 1);
    if (!local.empty() && !domain.empty() && domain.find('.') != std::string_view::npos) return {};
  }
  return fail(AppError::validation(fmt::format("{} is not a valid email address", label)));
}

Status validate_one_of(std::string_view value, std::span<const std::string_view> allowed,
                       std::string_view label) {
  // Letter case and surrounding blanks count, and an empty `allowed` refuses every value.
  for (auto word : allowed)
    if (word == value) return {};
  return fail(AppError::validation(
      fmt::format("{} must be one of: {}", label, fmt::join(allowed, ", "))));
}

}  // namespace velquorn::validation_service
