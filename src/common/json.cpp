#include "common/json.h"

#include <fmt/format.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

namespace velquorn {

namespace {

// Builds the value as the library's own DOM builder does, noting the first key an object repeats.
// The library's parser with a callback would do the same, but each time an object or list closes
// it searches the enclosing list or object for a value the callback discarded: a list of n objects
// (a tax table's brackets, a statement's lines) cost n² steps.
class StrictBuilder : public nlohmann::detail::json_sax_dom_parser<json> {
 public:
  using Base = nlohmann::detail::json_sax_dom_parser<json>;
  explicit StrictBuilder(json& root) : Base(root, /*allow_exceptions=*/true) {}

  bool start_object(std::size_t size) {
    open_objects_.emplace_back();
    return Base::start_object(size);
  }
  bool key(std::string& k) {
    if (!repeated_ && !open_objects_.empty() && !open_objects_.back().insert(k).second)
      repeated_ = k;
    return Base::key(k);
  }
  bool end_object() {
    if (!open_objects_.empty()) open_objects_.pop_back();
    return Base::end_object();
  }

  const std::optional<std::string>& repeated() const { return repeated_; }

 private:
  std::vector<std::set<std::string>> open_objects_;
  std::optional<std::string> repeated_;
};

}  // namespace

StrictJson parse_json_without_repeated_keys(std::string_view text) {
  StrictJson out;
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    out.problem = "the text is empty";
    return out;
  }
  try {
    json value;
    StrictBuilder builder(value);
    json::sax_parse(text.begin(), text.end(), &builder);
    if (const auto& repeated = builder.repeated()) {
      out.repeated_key = true;
      out.problem = fmt::format("the text repeats the key {} in one object", json_words::quote(*repeated));
    } else {
      out.value = std::move(value);
    }
  } catch (const json::parse_error& e) {
    out.problem = fmt::format("the text is not valid JSON (at character {})", e.byte);
  } catch (const std::exception&) {
    out.problem = "the text is not valid JSON";
  }
  return out;
}

namespace json_words {

namespace {

// Cuts after `limit` characters without splitting a UTF-8 sequence.
std::string prefix(std::string_view text, std::size_t limit) {
  std::size_t chars = 0, i = 0;
  while (i < text.size() && chars < limit) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    ++chars;
  }
  if (i >= text.size()) return std::string(text);
  return std::string(text.substr(0, i)) + "\u2026";
}

std::string_view library_kind(std::string_view word) {
  if (word == "string") return "a string";
  if (word == "number") return "a number";
  if (word == "boolean") return "true or false";
  if (word == "array") return "a list";
  if (word == "object") return "an object";
  if (word == "null") return "null";
  if (word == "binary") return "bytes";
  return {};
}

}  // namespace

std::string quote(std::string_view text) {
  // Dumped as a JSON string so that quotes, controls and broken UTF-8 in it stay readable.
  const json s = prefix(text, kQuotedPrefix);
  return s.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case json::value_t::number_integer: return fmt::format("the number {}", v.get<std::int64_t>());
    case json::value_t::number_unsigned: return fmt::format("the number {}", v.get<std::uint64_t>());
    case json::value_t::number_float: return fmt::format("the number {}", v.get<double>());
    case json::value_t::string: return "the string " + quote(v.get_ref<const std::string&>());
    case json::value_t::array: return "a list";
    case json::value_t::object: return "an object";
    case json::value_t::binary: return "bytes";
    case json::value_t::discarded: break;
  }
  return "a value of another kind";
}

std::string expected_found(std::string_view expected, const json& v) {
  return fmt::format("expected {}, found {}", expected, describe(v));
}

std::string whole_number(std::int64_t lo, std::uint64_t hi) {
  if (lo == std::numeric_limits<std::int64_t>::min() &&
      hi >= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return "a whole number";
  return fmt::format("a whole number from {} to {}", lo, hi);
}

std::string from_library(std::string_view what) {
  if (what.starts_with("[json.exception.")) {
    if (const auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  // "type must be string, but is number"
  constexpr std::string_view must = "type must be ", but = ", but is ";
  if (what.starts_with(must)) {
    const auto at = what.find(but);
    if (at != std::string_view::npos) {
      const auto expected = library_kind(what.substr(must.size(), at - must.size()));
      const auto found = library_kind(what.substr(at + but.size()));
      if (!expected.empty() && !found.empty())
        return fmt::format("expected {}, found {}", expected, found);
    }
  }
  if (what.starts_with("parse error")) return "the text is not valid JSON";
  return std::string(what.substr(0, 200));
}

}  // namespace json_words

}  // namespace velquorn
