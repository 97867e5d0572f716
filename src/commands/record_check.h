#pragma once
// A service's own check of one record among a command's arguments, in the form a host runs it
// before it looks at leases and versions: the record read by its own reader, then checked.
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

}  // namespace velquorn::app
