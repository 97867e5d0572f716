/*
 * Keeps std::regex behind a pointer to a type defined only here, so sources that use the class
 * compile none of it. The constructor compiles the expression once and the searches share it. Each
 * match is copied out, so a result stays valid after the searched text is gone.
 */
#include "support/text_pattern.h"

#include <iterator>
#include <regex>

namespace velquorn::test {

struct TextPattern::Compiled {
  std::regex re;
};

namespace {

// `begin` is the start of the whole text, so later matches found by `every` still give offsets
// into all of it.
PatternMatch found(const std::cmatch& m, const char* begin) {
  PatternMatch out;
  out.position = static_cast<std::size_t>(m[0].first - begin);
  out.length = static_cast<std::size_t>(m[0].length());
  for (std::size_t i = 0; i < m.size(); ++i) {
    out.groups.push_back(m[i].str());
    out.took_part.push_back(m[i].matched);
  }
  return out;
}

}  // namespace

// An expression that is not valid throws std::regex_error.
TextPattern::TextPattern(std::string_view expression, bool ignore_case)
    : compiled_(std::make_unique<Compiled>(Compiled{std::regex(
          expression.begin(), expression.end(),
          ignore_case ? std::regex::ECMAScript | std::regex::icase : std::regex::ECMAScript)})) {}

// Defaulted here, where Compiled is complete, since the unique_ptr must be able to delete it.
TextPattern::~TextPattern() = default;
TextPattern::TextPattern(TextPattern&&) noexcept = default;
TextPattern& TextPattern::operator=(TextPattern&&) noexcept = default;

std::optional<PatternMatch> TextPattern::whole(std::string_view text) const {
  std::cmatch m;
  if (!std::regex_match(text.data(), text.data() + text.size(), m, compiled_->re))
    return std::nullopt;
  return found(m, text.data());
}

std::optional<PatternMatch> TextPattern::first(std::string_view text) const {
  std::cmatch m;
  if (!std::regex_search(text.data(), text.data() + text.size(), m, compiled_->re))
    return std::nullopt;
  return found(m, text.data());
}

std::vector<PatternMatch> TextPattern::every(std::string_view text) const {
  std::vector<PatternMatch> out;
  const char* begin = text.data();
  for (std::cregex_iterator it(begin, begin + text.size(), compiled_->re), end; it != end; ++it)
    out.push_back(found(*it, begin));
  return out;
}

std::string TextPattern::replaced(std::string_view text, std::string_view format) const {
  std::string out;
  // Text outside the matches is copied through unchanged.
  std::regex_replace(std::back_inserter(out), text.data(), text.data() + text.size(), compiled_->re,
                     std::string(format));
  return out;
}

}  // namespace velquorn::test
