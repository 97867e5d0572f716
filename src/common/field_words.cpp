/*
 * Builds the wording of field refusals from a field's key, and decides whether a text counts as a
 * date or as none given. Both message builders name the field through label.
 */
#include "common/field_words.h"

#include <fmt/format.h>

#include "common/dates.h"
#include "common/text_cut.h"

namespace velquorn::field_words {

std::string label(std::string_view key) {
  std::string out;
  out.reserve(key.size() + 4);
  for (char c : key) {
    const bool upper = c >= 'A' && c <= 'Z';
    if (c == '_' || c == '-' || c == ' ') {
      // Leading separators add nothing and repeated ones give a single space.
      if (!out.empty() && out.back() != ' ') out += ' ';
      continue;
    }
    // Each capital starts its own word, so "customerID" reads "Customer i d"; after a separator no
    // second space is added.
    if (upper && !out.empty() && out.back() != ' ') out += ' ';
    out += upper ? static_cast<char>(c - 'A' + 'a') : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // Reached for an empty key or one of separators alone.
  if (out.empty()) return "The value";
  if (out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

std::string too_long(std::string_view key, std::size_t max) {
  return fmt::format("{} can be at most {} characters.", label(key), max);
}

std::string not_a_date(std::string_view key, std::string_view value) {
  return fmt::format("{} must be a date written YYYY-MM-DD, not \"{}\".", label(key),
                     unicode::echoed(value));
}

bool is_date(std::string_view text) { return dates::parse(text, dates::Form::Strict).has_value(); }

bool is_no_date(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

}  // namespace velquorn::field_words
