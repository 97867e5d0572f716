#pragma once
// ASCII-only text helpers for identifiers that are digits or codes by definition (state codes,
// social security, routing and check numbers), where other scripts' digits or letters must not
// count.
#include <string>
#include <string_view>

namespace velquorn::ascii {

// True when every character is "0" to "9"; an empty text is true.
constexpr bool is_ascii_digits(std::string_view text) noexcept {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The characters "0" to "9" of the text, in order; everything else is dropped.
inline std::string keep_ascii_digits(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out.push_back(c);
  return out;
}

// "a" to "z" raised to "A" to "Z"; every other byte unchanged.
inline std::string to_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// "A" to "Z" lowered to "a" to "z"; every other byte unchanged.
inline std::string to_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Equal when only the letter case of "A" to "Z" differs.
constexpr bool equals_ignoring_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace velquorn::ascii
