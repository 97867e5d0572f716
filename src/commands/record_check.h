#pragma once
// A service's own check of one record among a command's arguments, in the form a host runs it
// before it looks at leases and versions: the record read by its own reader, then checked.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/command_contract.h"
#include "common/json.h"

namespace velquorn::app {

// Reads `args[key]` as a `Record` and runs `check` on it: a record that cannot be read is refused
// as unreadable with the reader's words. A check answers a Status (its error as its kind prints
// it is the refusal) or the refusal's text itself, when there is one.
template <class Record, class Check>
std::optional<CheckRefusal> check_record(const json& args, std::string_view key, Check&& check) {
  Record record;
  try {
    args.at(std::string(key)).get_to(record);
  } catch (const std::exception& e) {
    return CheckRefusal{true, json_words::from_library(e.what())};
  }
  auto checked = check(record);
  if constexpr (std::is_same_v<decltype(checked), std::optional<std::string>>) {
    if (checked) return CheckRefusal{false, std::move(*checked)};
  } else {
    if (!checked) return CheckRefusal{false, checked.error().to_string()};
  }
  return std::nullopt;
}

// An argument's key as a template argument, so that a record's check can be named as a function.
template <std::size_t N>
struct ArgKey {
  char text[N]{};
  constexpr ArgKey(const char (&key)[N]) { std::copy_n(key, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// `check_record` of the record at `key` by `check`, as a function a contract's `.check` points to:
//   .check = &app::record_check<models::Vendor, "vendor", &vendor_service::check_vendor>
template <class Record, ArgKey key, auto check>
std::optional<CheckRefusal> record_check(const json& args) {
  return check_record<Record>(args, key.view(), check);
}

}  // namespace velquorn::app
