#pragma once
// Regular expressions (ECMAScript, as std::regex reads them) for the tests that check the shape
// of a text. The matching is compiled here, once: std::regex's parser and matcher are templates
// that cost each test source using them several seconds of compile time of its own.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquorn::test {

// One place a pattern matched: where, and its groups (0 is the whole match). A group that took
// no part in the match is empty and not `took_part`.
struct PatternMatch {
  std::size_t position = 0;
  std::size_t length = 0;
  std::vector<std::string> groups;
  std::vector<bool> took_part;

  const std::string& operator[](std::size_t group) const { return groups.at(group); }
  const std::string& str() const { return groups.at(0); }
};

class TextPattern {
 public:
  explicit TextPattern(std::string_view expression, bool ignore_case = false);
  ~TextPattern();
  TextPattern(TextPattern&&) noexcept;
  TextPattern& operator=(TextPattern&&) noexcept;

  // Whether the whole text matches.
  bool matches(std::string_view text) const { return whole(text).has_value(); }
  // The whole text's match, if the whole text matches.
  std::optional<PatternMatch> whole(std::string_view text) const;
  // The first place in the text that matches.
  std::optional<PatternMatch> first(std::string_view text) const;
  // Every place that matches, left to right, none overlapping.
  std::vector<PatternMatch> every(std::string_view text) const;
  // The text with every match replaced by `format` ($1 for a group, $& for the match).
  std::string replaced(std::string_view text, std::string_view format) const;

 private:
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace velquorn::test
