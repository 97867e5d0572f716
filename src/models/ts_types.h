#pragma once
// The page's TypeScript types of the values the core reads and answers, from the record
// declarations (models/record_fields.h): the generated command catalogue names each command's
// argument and reply types with them. A declared record becomes an interface (its reply shape,
// and an `…Input` shape where the page sends it), a declared kind the union of its words; a value
// of any other type is `JsonValue`.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models::ts {

class Catalogue {
 public:
  bool has(const std::string& name) const { return interfaces_.contains(name); }
  // Reserved before its members are described, so a record that holds itself ends.
  void reserve(const std::string& name) { interfaces_.try_emplace(name); }
  void define(const std::string& name, std::string body) { interfaces_[name] = std::move(body); }
  const std::map<std::string, std::string>& interfaces() const { return interfaces_; }

 private:
  std::map<std::string, std::string> interfaces_;  // name -> the members' lines
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_list : std::false_type {};
template <class T, class A>
struct is_list<std::vector<T, A>> : std::true_type {};
template <class T, class A>
struct is_list<std::deque<T, A>> : std::true_type {};

std::string words_union(const std::string_view* words, std::size_t count);

// The type of a value of C++ type T, as the page sends it (`input`) or receives it.
template <class T>
std::string type_of(Catalogue& c, bool input) {
  if constexpr (std::is_same_v<T, bool>) {
    return "boolean";
  } else if constexpr (std::is_arithmetic_v<T>) {
    return "number";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (is_optional<T>::value) {
    return type_of<typename T::value_type>(c, input) + " | null";
  } else if constexpr (is_list<T>::value) {
    const std::string item = type_of<typename T::value_type>(c, input);
    return "readonly " + (item.find(' ') == std::string::npos ? item : "(" + item + ")") + "[]";
  } else if constexpr (record::DeclaredRecord<T>) {
    return vq_ts_type(std::type_identity<T>{}, c, input);
  } else if constexpr (record::DeclaredEnum<T>) {
    constexpr auto d = vq_enum_decl(std::type_identity<T>{});
    return words_union(d.words->data(), d.words->size());
  } else {
    return "JsonValue";
  }
}

// A function that names T's type, kept by the command table for the catalogue's writer.
using TypeFn = std::string (*)(Catalogue&, bool input);
template <class T>
std::string type_fn(Catalogue& c, bool input) {
  return type_of<T>(c, input);
}

}  // namespace velquorn::models::ts
