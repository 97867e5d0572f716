#pragma once
// JSON text written as a reply is produced, value by value, with the same bytes that building the
// whole reply as one tree and dumping it would give (compact, broken UTF-8 replaced). Lists are
// written item by item, so a reply of a million rows never exists as a million-node tree; each
// item is still turned into a small tree and dumped, so its numbers and strings are written by
// the one serializer.
//
// A record whose lists are long gives itself `void write_json(JsonWriter&, const Record&)`,
// found by argument-dependent lookup; `write` uses it for the record wherever it appears.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/json.h"
#include "common/json_text.h"

namespace velquorn {

class JsonWriter;

namespace json_writer_detail {
// The lists written item by item.
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T, class A>
struct is_vector<std::deque<T, A>> : std::true_type {};
template <class T>
concept WritesItself = requires(JsonWriter& w, const T& v) { write_json(w, v); };
template <class T>
concept WrittenByParts = is_vector<T>::value || WritesItself<T>;
// A value that may be absent, whose value is written by parts when there.
template <class T>
struct is_optional_by_parts : std::false_type {};
template <class T>
  requires WrittenByParts<T>
struct is_optional_by_parts<std::optional<T>> : std::true_type {};
}  // namespace json_writer_detail

class JsonWriter {
 public:
  // One serializer for the whole reply: making one per value cost an allocation of its output,
  // one of its indent text and a read of the locale, more than most values took to write.
  explicit JsonWriter(std::string& out)
      : out_(out),
        serializer_(nlohmann::detail::output_adapter<char, std::string>(out_), ' ', json::error_handler_t::replace) {}
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  JsonWriter& begin_object() { return open('{'); }
  JsonWriter& end_object() { return close('}'); }
  JsonWriter& begin_array() { return open('['); }
  JsonWriter& end_array() { return close(']'); }

  // An object's key; the next value written is its value.
  JsonWriter& key(std::string_view k) {
    separate();
    dump(json(k));
    out_ += ':';
    after_key_ = true;
    return *this;
  }

  // A value: a list item by item, a record through its own writer when it has one (an absent one
  // as null), anything else as its JSON.
  template <class T>
  JsonWriter& write(const T& v) {
    if constexpr (json_writer_detail::is_vector<T>::value) {
      begin_array();
      for (const auto& item : v) write(item);
      end_array();
    } else if constexpr (json_writer_detail::WritesItself<T>) {
      write_json(*this, v);
    } else if constexpr (json_writer_detail::is_optional_by_parts<T>::value) {
      if (v) return write(*v);
      separate();
      out_ += "null";
    } else {
      separate();
      dump(json(v));
    }
    return *this;
  }

  template <class T>
  JsonWriter& field(std::string_view k, const T& v) {
    key(k);
    return write(v);
  }

 private:
  JsonWriter& open(char c) {
    separate();
    out_ += c;
    first_.push_back(true);
    return *this;
  }
  JsonWriter& close(char c) {
    out_ += c;
    first_.pop_back();
    return *this;
  }
  // A comma before every item but a container's first and a key's value.
  void separate() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (first_.empty()) return;
    if (first_.back()) first_.back() = false;
    else out_ += ',';
  }
  // The serializer keeps nothing from one value to the next but its scratch buffers.
  void dump(const json& j) { serializer_.dump(j, false, false, 0); }

  std::string& out_;
  nlohmann::detail::serializer<json> serializer_;
  std::vector<bool> first_;
  bool after_key_ = false;
};

// The whole value written as a reply.
template <class T>
JsonText json_text_of(const T& value) {
  JsonText out;
  JsonWriter(out.text).write(value);
  return out;
}

}  // namespace velquorn
