#pragma once
// Reading records from the page's JSON and writing them back.
//
// Output: every field in declaration order, std::optional as null.
//
// Input: `Status read_input(const json&, T&)` per type. A record's reader (models/record_io.h)
// knows three kinds of field: required (absent or null refuses the object), optional (absent or
// null is none) and defaulted (absent gives the default, null refuses). Keys a record does not
// know are ignored. Numbers are strict: an integer field refuses 10.5 and anything outside its
// width, a flag refuses 0 and 1, a text refuses a number.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/date.h"
#include "common/error.h"
#include "common/json.h"

namespace velquorn::models {

// One refusal of an input value; the message names what was wrong.
inline std::unexpected<AppError> input_error(std::string message) {
  return fail(AppError::validation(std::move(message)));
}

Status read_input(const json& v, std::int64_t& out);
Status read_input(const json& v, std::int32_t& out);
Status read_input(const json& v, std::uint64_t& out);  // a count or a size: 0 and up
Status read_input(const json& v, double& out);
Status read_input(const json& v, bool& out);
Status read_input(const json& v, std::string& out);

// A date, read strictly (dates::parse); an optional one is none when null or "". A record's field
// reads its date's text by `read_date_text` and refuses a non-date in the field's own words.
Status read_input(const json& v, Date& out);
Status read_input(const json& v, std::optional<Date>& out);
Status read_date_text(const json& v, Date& out);
Status read_date_text(const json& v, std::optional<Date>& out);

template <class T>
Status read_input(const json& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  T value{};
  if (auto r = read_input(v, value); !r) return r;
  out = std::move(value);
  return {};
}

// "not a list", or, for `element` refused as `refusal` said, "element i: why". The words of a
// list's refusals, made once for every type of list.
Status not_a_list(const json& v);
Status element_refused(std::size_t element, const Status& refusal);

template <class T>
Status read_input(const json& v, std::vector<T>& out) {
  if (!v.is_array()) return not_a_list(v);
  std::vector<T> items;
  items.reserve(v.size());
  std::size_t i = 0;
  for (const auto& element : v) {
    T item{};
    if (auto r = read_input(element, item); !r) return element_refused(i, r);
    items.push_back(std::move(item));
    ++i;
  }
  out = std::move(items);
  return {};
}

// The place among `words` of the word `v` is, or the refusal of a value that is none of them.
Result<std::size_t> word_place_strict(const json& v, std::span<const std::string_view> words);

// A kind stored as one of a fixed list of words, read strictly: any other word is refused.
template <class E, std::size_t N>
Status read_word_strict(const json& v, const std::array<std::string_view, N>& words, E& out) {
  auto i = word_place_strict(v, words);
  if (!i) return fail(std::move(i.error()));
  out = static_cast<E>(*i);
  return {};
}

// The word of a kind; the enumerators are numbered in the order of their word list.
template <class E, std::size_t N>
constexpr std::string_view word_of(E kind, const std::array<std::string_view, N>& words) {
  return words[static_cast<std::size_t>(kind)];
}

// The kind whose word equals `text` exactly, or `fallback`.
template <class E, std::size_t N>
constexpr E match_word(std::string_view text, const std::array<std::string_view, N>& words,
                       E fallback) {
  for (std::size_t i = 0; i < N; ++i)
    if (words[i] == text) return static_cast<E>(i);
  return fallback;
}

// A value read from the page's JSON by its type's reader, or the reader's refusal.
template <class T>
Result<T> read_input_as(const json& v) {
  T out{};
  if (auto r = read_input(v, out); !r) return fail(r.error());
  return out;
}

// For from_json: the dispatcher's decoder reports a thrown exception's text as the refusal.
inline void throw_if_failed(const Status& s) {
  if (!s) throw std::invalid_argument(s.error().message);
}

}  // namespace velquorn::models
