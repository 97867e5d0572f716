/*
 * Turns a client's JSON arguments into a checked object, or into the text of the first fault
 * found. `read` walks a schema's fields and hands each one to `read_member`, which settles absence
 * and null; a value that is there goes on to `read_value`, which checks it against its type.
 * Nested records go back through `read` and list items through `read_value`, so the same rules
 * hold at every depth. The first fault ends the walk and comes back up unchanged, with no path to
 * the member it was found in.
 */
#include "boundary/remote_args.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <fmt/format.h>

namespace velquorn::boundary::args {

namespace {

// A float written so that it always shows it is one: 5 becomes "5.0", 1e300 stays "1e+300".
std::string float_text(double d) {
  // NaN is the one value unequal to itself, which tells it from the infinities; the sign then
  // picks between those.
  if (!std::isfinite(d)) return d != d ? "NaN" : (d > 0 ? "inf" : "-inf");
  std::string s = fmt::format("{}", d);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

std::string invalid_type(const json& found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_found(found), expected);
}

std::string record_name(const Schema& s) { return fmt::format("struct {}", s.name); }

// Three words a, b, c read "one of `a`, `b`, `c`", while two read "`a` or `b`".
std::string expected_words(std::span<const std::string_view> words) {
  if (words.empty()) return "no variants";
  if (words.size() == 1) return fmt::format("`{}`", words[0]);
  if (words.size() == 2) return fmt::format("`{}` or `{}`", words[0], words[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) out += ", ";
    out += fmt::format("`{}`", words[i]);
  }
  return out;
}

Read read_value(const Field& f, const json& v);

// Shared by both signed types. A number written 5.0 is a float to the parser and is refused, whole
// or not. The result is stored as signed whichever way it arrived.
Read read_integer(const json& v, std::string_view expected, std::int64_t lo, std::int64_t hi) {
  if (!v.is_number_integer()) return std::unexpected(invalid_type(v, expected));
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // Compared as unsigned, before the cast: for i64, 9223372036854775808 is one above `hi` and
    // would turn negative if it were cast first.
    if (u > static_cast<std::uint64_t>(hi))
      return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", u, expected));
    // No check against `lo` is needed: an unsigned value is at least 0, and both callers pass a
    // negative `lo`.
    return json(static_cast<std::int64_t>(u));
  }
  const auto i = v.get<std::int64_t>();
  if (i < lo || i > hi)
    return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", i, expected));
  return json(i);
}

Read read_value(const Field& f, const json& v) {
  switch (f.type) {
    case Type::i64:
      return read_integer(v, "i64", std::numeric_limits<std::int64_t>::min(),
                          std::numeric_limits<std::int64_t>::max());
    case Type::i32:
      return read_integer(v, "i32", std::numeric_limits<std::int32_t>::min(),
                          std::numeric_limits<std::int32_t>::max());
    case Type::u64:
      if (!v.is_number_integer()) return std::unexpected(invalid_type(v, "u64"));
      // The parser stores non-negative integers as unsigned, but JSON built in code may hold 5 as
      // signed; only a negative value is refused.
      if (!v.is_number_unsigned() && v.get<std::int64_t>() < 0)
        return std::unexpected(
            fmt::format("invalid value: integer `{}`, expected u64", v.get<std::int64_t>()));
      return json(v.get<std::uint64_t>());
    case Type::f64:
      if (!v.is_number()) return std::unexpected(invalid_type(v, "f64"));
      // Integers are accepted and become doubles, so one beyond 2^53 may be rounded.
      return json(v.get<double>());
    case Type::text:
      if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
      return v;
    case Type::boolean:
      if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
      return v;
    case Type::word: {
      if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
      const auto& w = v.get_ref<const std::string&>();
      for (const auto allowed : f.words)
        if (allowed == w) return v;
      // `quote` escapes the client's word and wraps it in quotes; the outer pair is cut off
      // because the message uses backticks.
      const std::string shown = json_words::quote(w);
      return std::unexpected(fmt::format("unknown variant `{}`, expected {}",
                                         shown.substr(1, shown.size() - 2),
                                         expected_words(f.words)));
    }
    case Type::record:
      // The field must carry `record` (and a list its `item`): the pointer is followed unchecked.
      return read(*f.record, v);
    case Type::list: {
      if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
      json out = json::array();
      out.get_ref<json::array_t&>().reserve(v.size());
      for (const auto& item : v) {
        auto one = read_value(*f.item, item);
        if (!one) return one;
        out.push_back(std::move(*one));
      }
      return out;
    }
    case Type::value:
      return v;
    case Type::object:
      // Only the kind is checked here; the members pass through unread, wrong ones included.
      if (!v.is_object()) return std::unexpected(invalid_type(v, fmt::format("struct {}", f.object_name)));
      return v;
  }
  return std::unexpected(std::string("invalid type"));
}

// A member as given (present and maybe null) or absent.
Read read_member(const Field& f, const json* given) {
  // A null pointer means the member was absent, which is kept apart from a JSON null.
  if (!given) {
    switch (f.presence) {
      case Presence::required:
        if (f.type == Type::value) return json(nullptr);
        return std::unexpected(fmt::format("missing field `{}`", f.name));
      case Presence::optional:
        return json(nullptr);
      case Presence::defaulted:
        // The default is parsed on each use and not checked against the field's type, so the
        // schema must hold valid JSON of the right kind; malformed text throws.
        return json::parse(f.default_json);
    }
  }
  // A null for a defaulted member goes on to `read_value`, so an i64 answers "invalid type: null,
  // expected i64" rather than taking its default.
  if (given->is_null() && f.presence == Presence::optional) return json(nullptr);
  return read_value(f, *given);
}

}  // namespace

std::string describe_found(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case json::value_t::number_float: return fmt::format("floating point `{}`", float_text(v.get<double>()));
    case json::value_t::string: return "string " + json_words::quote(v.get_ref<const std::string&>());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "a value";
  }
}

Read read(const Schema& schema, const json& args) {
  json out = json::object();
  if (args.is_object()) {
    // The walk follows the schema, not the arguments, so members the schema does not name are
    // dropped without a fault.
    for (const Field& f : schema.fields) {
      const auto it = args.find(f.name);
      auto member = read_member(f, it == args.end() ? nullptr : &*it);
      if (!member) return member;
      out.emplace(std::string(f.name), std::move(*member));
    }
    return out;
  }
  if (args.is_array()) {
    const std::size_t n = args.size();
    const std::size_t total = schema.fields.size();
    // Extra items are refused, unlike extra members of an object, since a position has no name to
    // be ignored by.
    if (n > total)
      return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", n));
    // A run of members at the end that may be absent (optional or defaulted) may be left out,
    // as they may be left out of an object.
    std::size_t needed = total;
    while (needed > 0 && schema.fields[needed - 1].presence != Presence::required) --needed;
    // With four fields of which the last two are optional, `needed` stops at 2: arrays of 2, 3 or
    // 4 items are read, and one item answers "invalid length 1, expected struct X with 4
    // elements".
    if (n < needed)
      return std::unexpected(fmt::format("invalid length {}, expected {} with {} element{}", n,
                                         record_name(schema), total, total == 1 ? "" : "s"));
    for (std::size_t i = 0; i < total; ++i) {
      const Field& f = schema.fields[i];
      auto member = read_member(f, i < n ? &args[i] : nullptr);
      if (!member) return member;
      out.emplace(std::string(f.name), std::move(*member));
    }
    return out;
  }
  // No arguments at all read as an empty object when the record asks for nothing.
  if (args.is_null() && std::ranges::none_of(schema.fields, [](const Field& f) {
        // A required `value` member does not count as asked for, because `read_member` gives null
        // when it is absent.
        return f.presence == Presence::required && f.type != Type::value;
      }))
    return read(schema, json::object());
  return std::unexpected(invalid_type(args, record_name(schema)));
}

namespace {
constexpr Field kIdFields[] = {{.name = "id", .type = Type::i64}};
}  // namespace

// The schema holds only a span over `kIdFields`, so that array must have static storage.
const Schema kIdArgs{"IdArgs", kIdFields};

}  // namespace velquorn::boundary::args
