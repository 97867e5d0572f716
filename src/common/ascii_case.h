#pragma once
// ASCII letter case for names read from outside files (XML element and attribute names, codes)
// whose case does not matter while other scripts' letters must compare exactly.
#include <string>
#include <string_view>

namespace velquorn::ascii {

// "A" to "Z" lowered to "a" to "z"; every other byte unchanged.
inline std::string to_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Equal length and equal bytes once "A" to "Z" are lowered: names from outside files whose
// letter case does not matter.
constexpr bool names_equal_ignore_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace velquorn::ascii
