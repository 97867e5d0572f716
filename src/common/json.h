#pragma once
// JSON for records: ordered_json keeps fields in declaration order, and std::optional is written
// as null. VQ_JSON_RECORD(Type, field...) gives a record its to_json/from_json.
#include <optional>

#include <nlohmann/json.hpp>

#include <string_view>

namespace velquorn {
using json = nlohmann::ordered_json;

// Text that must be one unambiguous JSON document. The library keeps the last of two equal keys
// without a word, so a document that repeats a key in any object is refused like bad JSON.
struct StrictJson {
  std::optional<json> value;  // absent when the text is not JSON or repeats a key
  bool repeated_key = false;
};
StrictJson parse_json_without_repeated_keys(std::string_view text);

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
