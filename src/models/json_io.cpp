#include "models/json_io.h"

#include <limits>

namespace velquorn::models {

std::string_view json_type_name(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "an integer";
    case json::value_t::number_float: return "a floating-point number";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    default: return "a value of another kind";
  }
}

namespace {
std::unexpected<AppError> wrong_type(const json& v, std::string_view expected) {
  return input_error(fmt::format("invalid type: {}, expected {}", json_type_name(v), expected));
}
}  // namespace

Status read_input(const json& v, std::int64_t& out) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return input_error(fmt::format("invalid value: integer `{}`, expected i64", u));
    out = static_cast<std::int64_t>(u);
    return {};
  }
  if (v.is_number_integer()) {
    out = v.get<std::int64_t>();
    return {};
  }
  return wrong_type(v, "i64");
}

Status read_input(const json& v, std::int32_t& out) {
  std::int64_t wide = 0;
  if (!v.is_number_integer()) return wrong_type(v, "i32");
  if (auto r = read_input(v, wide); !r) return r;
  if (wide < std::numeric_limits<std::int32_t>::min() ||
      wide > std::numeric_limits<std::int32_t>::max())
    return input_error(fmt::format("invalid value: integer `{}`, expected i32", wide));
  out = static_cast<std::int32_t>(wide);
  return {};
}

Status read_input(const json& v, double& out) {
  if (!v.is_number()) return wrong_type(v, "f64");
  out = v.get<double>();
  return {};
}

Status read_input(const json& v, bool& out) {
  if (!v.is_boolean()) return wrong_type(v, "a boolean");
  out = v.get<bool>();
  return {};
}

Status read_input(const json& v, std::string& out) {
  if (!v.is_string()) return wrong_type(v, "a string");
  out = v.get<std::string>();
  return {};
}

}  // namespace velquorn::models
