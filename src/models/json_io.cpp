/*
 * Reads single JSON values strictly into C++ types and words the refusals. Each reader checks the
 * JSON kind first, then the range or form, and returns a validation error instead of converting.
 * The header's templates for optionals, lists and fixed words build on these readers and pass
 * their refusals on. Dates go through two stages, text first and then the check that it is a date,
 * so that a record's field can use the first stage alone and word the second itself.
 */
#include "models/json_io.h"

#include <limits>

#include "common/field_words.h"
#include "common/text.h"

namespace velquorn::models {

namespace {
std::unexpected<AppError> wrong_type(const json& v, std::string_view expected) {
  return input_error(json_words::expected_found(expected, v));
}
// `hi` is unsigned so that the upper limit of a 64-bit unsigned field can be named too.
std::unexpected<AppError> out_of_range(const json& v, std::int64_t lo, std::uint64_t hi) {
  return input_error(json_words::expected_found(json_words::whole_number(lo, hi), v));
}
}  // namespace

Status read_input(const json& v, std::int64_t& out) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // Compared before the cast, as a larger value would turn negative: 9223372036854775808 is one
    // above the limit and is refused.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return out_of_range(v, std::numeric_limits<std::int64_t>::min(),
                          std::numeric_limits<std::int64_t>::max());
    out = static_cast<std::int64_t>(u);
    return {};
  }
  if (v.is_number_integer()) {
    out = v.get<std::int64_t>();
    return {};
  }
  return wrong_type(v, "a whole number");
}

Status read_input(const json& v, std::int32_t& out) {
  constexpr auto lo = std::numeric_limits<std::int32_t>::min();
  constexpr auto hi = std::numeric_limits<std::int32_t>::max();
  if (!v.is_number_integer()) return wrong_type(v, "a whole number");
  // An unsigned value is compared as unsigned, because 18446744073709551615 read as a signed
  // number would be -1 and seem to fit.
  const bool fits = v.is_number_unsigned() ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(hi)
                                           : v.get<std::int64_t>() >= lo && v.get<std::int64_t>() <= hi;
  if (!fits) return out_of_range(v, lo, hi);
  out = static_cast<std::int32_t>(v.get<std::int64_t>());
  return {};
}

Status read_input(const json& v, std::uint64_t& out) {
  if (!v.is_number_integer()) return wrong_type(v, "a whole number");
  // Without this test -1 would be read as 18446744073709551615.
  if (!v.is_number_unsigned() && v.get<std::int64_t>() < 0)
    return out_of_range(v, 0, std::numeric_limits<std::uint64_t>::max());
  out = v.get<std::uint64_t>();
  return {};
}

Status read_input(const json& v, double& out) {
  // Whole numbers pass as well: 5 is read as 5.0.
  if (!v.is_number()) return wrong_type(v, "a number");
  out = v.get<double>();
  return {};
}

Status read_input(const json& v, bool& out) {
  if (!v.is_boolean()) return wrong_type(v, "true or false");
  out = v.get<bool>();
  return {};
}

Status read_input(const json& v, std::string& out) {
  if (!v.is_string()) return wrong_type(v, "a string");
  // As the command table's text arguments: refused here, not by the JSON writer after it was stored.
  if (!unicode::is_valid_utf8(v.get_ref<const std::string&>()))
    return wrong_type(v, "a string of valid UTF-8");
  out = v.get<std::string>();
  return {};
}

// The cast picks the string reader. Passing the Date itself would choose the Date reader, which
// calls this function again without end. Only the text is read here; whether it is a date is left
// to the caller.
Status read_date_text(const json& v, Date& out) { return read_input(v, static_cast<std::string&>(out)); }

Status read_date_text(const json& v, std::optional<Date>& out) {
  // The page's date input gives "" when cleared: no date, as null is (and so is only white space).
  if (v.is_null() || (v.is_string() && field_words::is_no_date(v.get_ref<const std::string&>()))) {
    out.reset();
    return {};
  }
  Date d;
  if (auto r = read_date_text(v, d); !r) return r;
  out = std::move(d);
  return {};
}

Status read_input(const json& v, Date& out) {
  if (auto r = read_date_text(v, out); !r) return r;
  // `out` already holds the refused text at this point, so a caller may use it only after success.
  if (!field_words::is_date(out)) return input_error(field_words::not_a_date("date", out));
  return {};
}

Status read_input(const json& v, std::optional<Date>& out) {
  if (auto r = read_date_text(v, out); !r) return r;
  // No date is a valid answer here; only a text that is present has to be a date.
  if (out && !field_words::is_date(*out)) return input_error(field_words::not_a_date("date", *out));
  return {};
}

Status not_a_list(const json& v) { return input_error(json_words::expected_found("a list", v)); }

// `refusal` must be a failed status, since its error is read without a test. Elements count from
// 0, and lists within lists chain their places, as in "element 2: element 0: ...".
Status element_refused(std::size_t element, const Status& refusal) {
  return input_error(fmt::format("element {}: {}", element, refusal.error().message));
}

// Matches the whole word, case included. read_word_strict casts the place to the enumerator, so
// the words must stand in the enum's order: among "invoice", "sales_order", "purchase_order", the
// text "sales_order" gives 1.
Result<std::size_t> word_place_strict(const json& v, std::span<const std::string_view> words) {
  if (!v.is_string()) return input_error(json_words::expected_found("a string", v));
  const auto& text = v.get_ref<const std::string&>();
  for (std::size_t i = 0; i < words.size(); ++i)
    if (words[i] == text) return i;
  // Lists the accepted words in the refusal, for example: one of `invoice`, `sales_order`,
  // `purchase_order`.
  std::string expected = "one of ";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) expected += ", ";
    expected += fmt::format("`{}`", words[i]);
  }
  return input_error(json_words::expected_found(expected, v));
}

}  // namespace velquorn::models
