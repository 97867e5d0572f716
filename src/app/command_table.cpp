#include "app/command_table.h"

#include <cstdio>
#include <cstdlib>

namespace velquorn::app {

namespace detail {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string state_not_managed(std::string_view field, std::string_view command) {
  return fmt::format(
      "state not managed for field `{}` on command `{}`. You must call `.manage()` before using "
      "this command",
      field, command);
}

const json* find_key(const CommandCall& call, std::string_view command, std::string_view key,
                     std::string& error, bool required) {
  if (std::holds_alternative<std::string>(call.payload)) {
    error = invalid_args(
        key, command,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    command, key));
    return nullptr;
  }
  const json& payload = std::get<json>(call.payload);
  if (payload.is_object()) {
    // ordered_json looks keys up by linear search over its few members; no allocation.
    for (auto it = payload.begin(); it != payload.end(); ++it)
      if (it.key() == key) return &it.value();
  }
  if (required)
    error = invalid_args(key, command,
                         fmt::format("command {} missing required key {}", command, key));
  return nullptr;
}

std::string describe_value(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case json::value_t::number_float: return fmt::format("floating point `{}`", v.get<double>());
    case json::value_t::string:
      return fmt::format("string {}", v.dump(-1, ' ', false, json::error_handler_t::replace));
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    case json::value_t::binary: return "byte array";
    case json::value_t::discarded: break;
  }
  return "value";
}

bool read_whole(const json& v, std::int64_t lo, std::uint64_t hi, std::string_view expected,
                std::string& reason, std::int64_t& as_signed, std::uint64_t& as_unsigned) {
  if (v.is_number_unsigned()) {
    as_unsigned = v.get<std::uint64_t>();
    if (as_unsigned <= hi) return true;
  } else if (v.is_number_integer()) {
    as_signed = v.get<std::int64_t>();
    if (as_signed >= lo && (as_signed < 0 || static_cast<std::uint64_t>(as_signed) <= hi))
      return true;
  } else {
    reason = fmt::format("invalid type: {}, expected {}", describe_value(v), expected);
    return false;
  }
  reason = fmt::format("invalid value: {}, expected {}", describe_value(v), expected);
  return false;
}

CommandReply reject(std::string text) { return CommandReply{false, std::move(text)}; }

CommandReply answer_json(const json& value) {
  try {
    return CommandReply{true, value.dump()};
  } catch (const std::exception& e) {
    return reject(e.what());
  }
}

}  // namespace detail

void CommandTable::freeze() {
  std::sort(entries_.begin(), entries_.end(),
            [](const CommandEntry& a, const CommandEntry& b) { return a.name < b.name; });
  for (std::size_t i = 1; i < entries_.size(); ++i) {
    if (entries_[i].name == entries_[i - 1].name) {
      std::fprintf(stderr, "command registered twice: %.*s\n",
                   static_cast<int>(entries_[i].name.size()), entries_[i].name.data());
      std::abort();
    }
  }
  sorted_ = true;
}

const CommandEntry* CommandTable::find(std::string_view name) const {
  if (!sorted_) return nullptr;
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const CommandEntry& e, std::string_view n) { return e.name < n; });
  if (it == entries_.end() || it->name != name) return nullptr;
  return &*it;
}

}  // namespace velquorn::app
