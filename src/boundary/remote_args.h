#pragma once
// The one reader of a remote operation's arguments (and of the wire's own messages). A record is
// described once as a schema of typed members; the reader takes its members from a JSON object
// by name or from a JSON array by position, and answers a fault with the texts the clients
// already know ("missing field `id`", "invalid type: string \"7\", expected i64", ...).
//
// What it gives back is a JSON object holding every member of the record in schema order: a
// value checked against its type, the default of an absent defaulted member, null for an absent
// optional one. Handlers then read plain values from it without checking again.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "common/json.h"

namespace velquorn::boundary::args {

enum class Type : std::uint8_t {
  i64,      // a JSON integer in the signed 64-bit range (identifiers)
  i32,      // a JSON integer in the signed 32-bit range
  u64,      // a JSON integer from 0 to 2^64-1
  f64,      // any JSON number (amounts)
  text,     // a JSON string
  boolean,  // true or false
  word,     // a JSON string that is one of the member's `words`
  record,   // a nested record, read by the same rules
  list,     // a JSON array whose items are each read as `item`
  value,    // any JSON value, taken as it is
  object,   // a JSON object, taken as it is: its members are read by whoever receives it
};

enum class Presence : std::uint8_t {
  required,   // must be given (not as null, unless the type is `value`)
  optional,   // may be absent or null; then null
  defaulted,  // may be absent; then `default_json`; null is refused like any wrong type
};

struct Schema;

struct Field {
  std::string_view name;
  Type type = Type::i64;
  Presence presence = Presence::required;
  std::string_view default_json = {};              // Presence::defaulted: the default as JSON text
  const Schema* record = nullptr;                  // Type::record
  const Field* item = nullptr;                     // Type::list: how each item is read
  std::span<const std::string_view> words = {};    // Type::word
  std::string_view object_name = {};               // Type::object: "Vendor" for "struct Vendor"
};

struct Schema {
  std::string_view name;  // as the texts show it: "struct IdArgs"
  std::span<const Field> fields;
};

using Read = std::expected<json, std::string>;

// Reads `args` as the record `schema`. The error is the reader's text, for `invalid_args`. A
// null `args` (a request without arguments) reads as `{}` when no member is required.
Read read(const Schema& schema, const json& args);

// The reader's words for a found value: "null", "boolean `true`", "integer `5`",
// "floating point `5.0`", "string \"abc\"", "sequence", "map".
std::string describe_found(const json& v);

// Records shared by many operations.
extern const Schema kIdArgs;  // { id: i64 }

}  // namespace velquorn::boundary::args
