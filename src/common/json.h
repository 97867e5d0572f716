#pragma once
// JSON for records: ordered_json keeps fields in declaration order, and std::optional is written
// as null. VQ_JSON_RECORD(Type, field...) gives a record its to_json/from_json.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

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

// The library's own macro only serves nlohmann::json; records travel as ordered_json.
#define VQ_JSON_RECORD(Type, ...)                                                               \
  template <typename BasicJsonType,                                                             \
            nlohmann::detail::enable_if_t<nlohmann::detail::is_basic_json<BasicJsonType>::value, \
                                          int> = 0>                                             \
  void to_json(BasicJsonType& nlohmann_json_j, const Type& nlohmann_json_t) {                   \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_TO, __VA_ARGS__))                     \
  }                                                                                             \
  template <typename BasicJsonType,                                                             \
            nlohmann::detail::enable_if_t<nlohmann::detail::is_basic_json<BasicJsonType>::value, \
                                          int> = 0>                                             \
  void from_json(const BasicJsonType& nlohmann_json_j, Type& nlohmann_json_t) {                 \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_FROM, __VA_ARGS__))                   \
  }
