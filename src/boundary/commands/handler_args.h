#pragma once
// The arguments of a hand-written operation: read by its page command's own declared list (or a
// record of the host's own), then each record member by its model's own reader, whose words a
// refusal carries.
#include <exception>
#include <string>
#include <utility>

#include "boundary/boundary_types.h"
#include "boundary/command_binding.h"
#include "boundary/remote_args.h"
#include "common/json.h"

namespace velquorn::boundary::commands {

// `given` read as `schema`; unreadable arguments are `invalid_args` with the reader's words.
inline std::expected<json, BoundaryError> read_args(const args::Schema& schema, const json& given) {
  auto read = args::read(schema, given);
  if (!read) return std::unexpected(invalid_args(std::move(read.error())));
  return std::move(*read);
}

// A member of read arguments as its model, read by the model's own reader.
template <class T>
std::expected<T, BoundaryError> member_as(const json& read, const char* key) {
  T value{};
  try {
    read.at(key).get_to(value);
  } catch (const std::exception& e) {
    return std::unexpected(invalid_args(json_words::from_library(e.what())));
  }
  return value;
}

// `given` read by the declared arguments of `operation`, its member `key` read as a `T`.
template <class T>
std::expected<T, BoundaryError> declared_member(std::string_view operation, const json& given, const char* key) {
  auto read = read_declared_args(operation, given);
  if (!read) return std::unexpected(std::move(read.error()));
  return member_as<T>(*read, key);
}

// `given` read as `schema`, its member `key` read as a `T`; an unreadable one is `invalid_args`.
template <class T>
std::expected<T, BoundaryError> read_member(const args::Schema& schema, const json& given, const char* key) {
  auto read = read_args(schema, given);
  if (!read) return std::unexpected(std::move(read.error()));
  return member_as<T>(*read, key);
}

}  // namespace velquorn::boundary::commands
