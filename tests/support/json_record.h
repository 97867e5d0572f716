#pragma once
// A small test record's to_json/from_json, for the ordered `json` the core uses: every field in
// declaration order, std::optional as null. The library's own macro serves only nlohmann::json;
// the core's records are declared in models/ instead.
#include "common/json.h"

#define VQ_TEST_JSON_RECORD(Type, ...)                                                          \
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
