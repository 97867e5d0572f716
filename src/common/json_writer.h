#pragma once
// JSON text written as a reply is produced, value by value, with the same bytes that building the
// whole reply as one tree and dumping it would give (compact, broken UTF-8 replaced). Nothing of
// it is built as a tree: texts, numbers, flags and nulls are written straight to the text by the
// serializer's own rules (json_writer.cpp), lists item by item, and a declared record field by
// field (models/record_io.h). Only a value of a type that is none of these, and a tree handed in
// whole, go through the library's serializer.
//
// A record gives itself `void write_json(JsonWriter&, const Record&)`, found by argument-dependent
// lookup, when it writes itself other than by its declaration; `write` uses it for the record
// wherever it appears. A declared record or kind is written through the `vq_write_json` its
// declaration gives it (models/record_fields.h), named with the type itself so that no other
// type reaches it by a conversion.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/json.h"
#include "common/json_text.h"

namespace velquorn {

class JsonWriter;

// What becomes of bytes that are not UTF-8 when a text is escaped.
enum class BrokenUtf8 {
  replaced,  // as the serializer replaces them: each broken sequence one U+FFFD (replies)
  kept,      // copied as they are, for a text escaped in pieces that may cut a character
};

// `text` escaped as the inside of a JSON string (no quotes), added to `out`: the serializer's
// escapes (the short ones, \u00XX for the other control characters; DEL and every other byte
// copied), and broken UTF-8 as `broken` says.
void append_json_text_body(std::string& out, std::string_view text, BrokenUtf8 broken);

// Keys that never change (a declared record's), each made once into the text `JsonWriter::key`
// writes for it, quotes and colon included: a record's keys were escaped again at every write of
// it, a good part of what writing a long list of records cost.
class KeyTexts {
 public:
  explicit KeyTexts(std::span<const std::string_view> keys);
  std::string_view operator[](std::size_t i) const {
    return std::string_view(text_.data() + at_[i], at_[i + 1] - at_[i]);
  }

 private:
  std::string text_;
  std::vector<std::size_t> at_;  // where each key's text begins, then where the last one ends
};

namespace json_writer_detail {
// The lists written item by item: those that grow with the books, and those of a fixed size.
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T, class A>
struct is_vector<std::deque<T, A>> : std::true_type {};
template <class T>
struct is_list : is_vector<T> {};
template <class T, std::size_t N>
struct is_list<std::array<T, N>> : std::true_type {};
template <class T, std::size_t N>
struct is_list<std::span<T, N>> : std::true_type {};
// A map by text, written as an object in the map's order, as the library writes it.
template <class T>
struct is_text_map : std::false_type {};
template <class V, class C, class A>
struct is_text_map<std::map<std::string, V, C, A>> : std::true_type {};
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
concept WritesItself = requires(JsonWriter& w, const T& v) { write_json(w, v); };
// The values that are always answered as text, even to a caller that keeps values (long lists).
template <class T>
concept WrittenByParts = is_vector<T>::value || WritesItself<T>;
template <class T>
concept Declared = requires(JsonWriter& w, const T& v) { vq_write_json(w, std::type_identity<T>{}, v); };
// What the library would hold as a string.
template <class T>
concept Text = std::is_same_v<T, std::string> || std::is_base_of_v<std::string, T> ||
               std::is_same_v<T, std::string_view> ||
               std::is_same_v<std::decay_t<T>, const char*> || std::is_same_v<std::decay_t<T>, char*>;
// What it would hold as a whole number (characters are left to it: it has its own view of those).
template <class T>
concept Whole = std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
                !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> &&
                !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t>;
template <class T>
concept Float = std::is_same_v<T, double> || std::is_same_v<T, float>;
}  // namespace json_writer_detail

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  JsonWriter& begin_object() { return open('{'); }
  JsonWriter& end_object() { return close('}'); }
  JsonWriter& begin_array() { return open('['); }
  JsonWriter& end_array() { return close(']'); }

  // An object's key; the next value written is its value.
  JsonWriter& key(std::string_view k) {
    separate();
    write_string(k);
    out_ += ':';
    after_key_ = true;
    return *this;
  }
  // A key given as the text `key` writes for it (`KeyTexts`).
  JsonWriter& key_text(std::string_view text) {
    separate();
    out_ += text;
    after_key_ = true;
    return *this;
  }

  // A value: a list item by item, a record through its own writer or its declaration's, an
  // absent one as null, a scalar as its text, anything else as the library writes it.
  template <class T>
  JsonWriter& write(const T& v) {
    namespace d = json_writer_detail;
    if constexpr (d::is_list<T>::value) {
      begin_array();
      for (const auto& item : v) write(item);
      end_array();
    } else if constexpr (d::is_text_map<T>::value) {
      begin_object();
      for (const auto& [k, item] : v) field(k, item);
      end_object();
    } else if constexpr (d::WritesItself<T>) {
      write_json(*this, v);
    } else if constexpr (d::Declared<T>) {
      vq_write_json(*this, std::type_identity<T>{}, v);
    } else if constexpr (d::is_optional<T>::value) {
      if (v) return write(*v);
      null();
    } else if constexpr (d::Text<T>) {
      separate();
      write_string(v);
    } else if constexpr (std::is_same_v<T, bool>) {
      separate();
      out_ += v ? "true" : "false";
    } else if constexpr (d::Whole<T>) {
      separate();
      if constexpr (std::is_signed_v<T>) write_integer(static_cast<std::int64_t>(v));
      else write_unsigned(static_cast<std::uint64_t>(v));
    } else if constexpr (d::Float<T>) {
      separate();
      write_double(static_cast<double>(v));
    } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
      null();
    } else if constexpr (std::is_same_v<T, json>) {
      separate();
      dump(v);
    } else {
      separate();
      dump(json(v));
    }
    return *this;
  }
  // A string literal is a text, not an array of characters.
  template <std::size_t N>
  JsonWriter& write(const char (&v)[N]) {
    return write(std::string_view(v));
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
  void null() {
    separate();
    out_ += "null";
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
  // As the serializer writes them (json_writer.cpp).
  void write_string(std::string_view s);
  void write_integer(std::int64_t v);
  void write_unsigned(std::uint64_t v);
  void write_double(double v);
  // A tree, through the library's serializer, made the first time one is needed: making one
  // costs an allocation of its output, one of its indent text and a read of the locale, more
  // than most replies took to write, and most replies never need it.
  void dump(const json& j);

  std::string& out_;
  std::optional<nlohmann::detail::serializer<json>> serializer_;
  std::vector<bool> first_;
  bool after_key_ = false;
};

// The whole value written as a reply. The writer is made and dropped once for every type
// (`json_text_with`, `write_text_with` into `out`), so each type's part is only its own write.
JsonText json_text_with(void (*write)(JsonWriter&, const void*), const void* value);
void write_text_with(std::string& out, void (*write)(JsonWriter&, const void*), const void* value);
template <class T>
void write_value_at(JsonWriter& w, const void* value) {
  w.write(*static_cast<const T*>(value));
}
template <class T>
JsonText json_text_of(const T& value) {
  return json_text_with(&write_value_at<T>, &value);
}

}  // namespace velquorn
