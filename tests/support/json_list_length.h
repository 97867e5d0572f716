#pragma once
// How many values a JSON list's text holds, read without building them: a document of many
// megabytes costs far more to build as values (under the sanitizers) than to read.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace velquorn::test {

// The number of values in the list that is the whole text, or with `member`, in the list under
// that member of the object that is the whole text. Nothing when the text is not JSON or holds no
// such list.
inline std::optional<std::size_t> json_list_length(const std::string& text, std::string_view member = {}) {
  struct Counter final : json::json_sax_t {
    std::string_view member;
    std::size_t depth = 0, items = 0;
    // The list is the whole text (depth 1), or the member's value inside the top object (depth 2).
    std::size_t list_depth = 0;
    bool next_is_member = false;
    bool open = false;  // inside the list, not in a later one at its depth
    bool value() {
      if (open && depth == list_depth) ++items;
      next_is_member = false;
      return true;
    }
    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(json::number_integer_t) override { return value(); }
    bool number_unsigned(json::number_unsigned_t) override { return value(); }
    bool number_float(json::number_float_t, const json::string_t&) override { return value(); }
    bool string(json::string_t&) override { return value(); }
    bool binary(json::binary_t&) override { return value(); }
    bool start_object(std::size_t) override {
      value();
      ++depth;
      return true;
    }
    bool key(json::string_t& k) override {
      next_is_member = depth == 1 && !member.empty() && k == member;
      return true;
    }
    bool end_object() override {
      --depth;
      return true;
    }
    bool start_array(std::size_t) override {
      const bool found = !list_depth && (member.empty() ? depth == 0 : next_is_member);
      value();
      ++depth;
      if (found) {
        list_depth = depth;
        open = true;
      }
      return true;
    }
    bool end_array() override {
      if (depth == list_depth) open = false;
      --depth;
      return true;
    }
    bool parse_error(std::size_t, const std::string&, const json::exception&) override { return false; }
  } counter;
  counter.member = member;
  if (!json::sax_parse(text, &counter) || !counter.list_depth) return std::nullopt;
  return counter.items;
}

}  // namespace velquorn::test
