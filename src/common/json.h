#pragma once
// JSON for records: ordered_json keeps fields in declaration order, and std::optional is written
// as null. A record's to_json and reader come from its declaration (models/record_fields.h).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include <string_view>

#include "common/text_cut.h"

namespace velquorn {
using json = nlohmann::ordered_json;

// Text that must be one unambiguous JSON document. The library keeps the last of two equal keys
// without a word, so a document that repeats a key in any object is refused like bad JSON.
struct StrictJson {
  std::optional<json> value;  // absent when the text is not JSON or repeats a key
  bool repeated_key = false;
  // Without a value, why, as a sentence: "the text is not valid JSON (at character 12)", "the
  // text repeats the key \"id\" in one object", "the text is empty".
  std::string problem;
};
StrictJson parse_json_without_repeated_keys(std::string_view text);

// The one set of words for refusing a JSON value, shared by every reader of the page's input (the
// command table's arguments, the records' fields, request bodies). Each is a plain sentence
// fragment without the library's codes, and quotes at most a short prefix of the value, so a
// refusal never echoes a huge input back.
namespace json_words {

// What a value is, with a short value where that helps: `null`, `true`, `the number 1.5`,
// `the string "four"`, `a list`, `an object`.
std::string describe(const json& v);

// A text as a message quotes it: in double quotes, cut after kQuotedPrefix characters with "…".
inline constexpr std::size_t kQuotedPrefix = unicode::kEchoedCharacters;
std::string quote(std::string_view text);

// "expected {expected}, found {describe(v)}", e.g. "expected a string, found the number 12".
std::string expected_found(std::string_view expected, const json& v);

// The expectation of a whole number from lo to hi: "a whole number", or with its range when
// that is narrower than 64 bits ("a whole number from 0 to 255").
std::string whole_number(std::int64_t lo, std::uint64_t hi);

// The library's exception text made a sentence: its "[json.exception.…]" tag removed and its
// type errors reworded ("type must be string, but is number" -> "expected a string, found a
// number").
std::string from_library(std::string_view what);

}  // namespace json_words

}  // namespace velquorn

namespace nlohmann {
template <typename T>
struct adl_serializer<std::optional<T>> {
  template <typename J>
  static void to_json(J& j, const std::optional<T>& v) {
    if (v) j = *v;
    else j = nullptr;
  }
  template <typename J>
  static void from_json(const J& j, std::optional<T>& v) {
    if (j.is_null()) v = std::nullopt;
    else v = j.template get<T>();
  }
};
}  // namespace nlohmann

// The library's value type, parser and writer for `json`, compiled once, in json.cpp, rather than
// again in every source that parses or writes a document: they were about a sixth of a compiled
// unity batch's code and, with the sanitizers' checks, some ten seconds of its compile time. Only
// what the library lets be compiled whole is listed: its iterators and its ordered map declare
// members that do not compile for every type (a const iterator assigned to a plain one), so those
// stay inline, and so does a parse of a kind of input not listed. `keyword` is `extern template`
// for the declarations below and `template` for json.cpp's definitions.
#define VELQUORN_JSON_INPUTS(X, keyword)                                    \
  X(keyword, iterator_input_adapter<const char*>)                           \
  X(keyword, iterator_input_adapter<std::string::const_iterator>)           \
  X(keyword, iterator_input_adapter<std::vector<char>::const_iterator>)     \
  X(keyword, iterator_input_adapter<std::vector<unsigned char>::const_iterator>)
// What the library's two document builders take from its parser, one kind of value each.
#define VELQUORN_JSON_BUILT_VALUES(X, keyword)                                                   \
  X(keyword, std::nullptr_t)                                                                     \
  X(keyword, bool&)                                                                              \
  X(keyword, ::velquorn::json::number_integer_t&)                                                \
  X(keyword, ::velquorn::json::number_unsigned_t&)                                               \
  X(keyword, ::velquorn::json::number_float_t&)                                                  \
  X(keyword, ::velquorn::json::string_t&)                                                        \
  X(keyword, ::velquorn::json::binary_t&)                                                        \
  X(keyword, ::velquorn::json::value_t)
#define VELQUORN_JSON_PARSER_OF(keyword, input)                                       \
  keyword class lexer<::velquorn::json, input>;                                       \
  keyword class parser<::velquorn::json, input>;                                      \
  keyword bool parser<::velquorn::json, input>::sax_parse_internal<                   \
      json_sax_dom_parser<::velquorn::json>>(json_sax_dom_parser<::velquorn::json>*); \
  keyword bool parser<::velquorn::json, input>::sax_parse_internal<                   \
      json_sax_dom_callback_parser<::velquorn::json>>(                                \
      json_sax_dom_callback_parser<::velquorn::json>*);
#define VELQUORN_JSON_BUILDER_VALUE(keyword, value)                                   \
  keyword ::velquorn::json* json_sax_dom_parser<::velquorn::json>::handle_value<value>( \
      std::add_rvalue_reference_t<value>);                                              \
  keyword std::pair<bool, ::velquorn::json*>                                            \
  json_sax_dom_callback_parser<::velquorn::json>::handle_value<value>(                  \
      std::add_rvalue_reference_t<value>, bool);
#define VELQUORN_JSON_LIBRARY_INSTANCES(keyword)                          \
  NLOHMANN_JSON_NAMESPACE_BEGIN                                           \
  keyword class basic_json<ordered_map>;                                  \
  namespace detail {                                                      \
  keyword class serializer<::velquorn::json>;                             \
  keyword class json_sax_dom_parser<::velquorn::json>;                    \
  keyword class json_sax_dom_callback_parser<::velquorn::json>;           \
  VELQUORN_JSON_INPUTS(VELQUORN_JSON_PARSER_OF, keyword)                  \
  VELQUORN_JSON_BUILT_VALUES(VELQUORN_JSON_BUILDER_VALUE, keyword)        \
  }                                                                       \
  NLOHMANN_JSON_NAMESPACE_END                                             \
  keyword class std::vector<::velquorn::json>;

VELQUORN_JSON_LIBRARY_INSTANCES(extern template)
