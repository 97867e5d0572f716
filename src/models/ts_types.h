#pragma once
// The page's TypeScript types of the values the core reads and answers, from the record
// declarations (models/record_fields.h): the generated command catalogue names each command's
// argument and reply types with them. A declared record becomes an interface (its reply shape,
// and an `…Input` shape where the page sends it), a declared kind the union of its words; a value
// of any other type is `JsonValue`.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"
#include "models/record_shape.h"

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

std::string words_union(const std::string_view* words, std::size_t count);

// The type of a value, as the page sends it (`input`) or receives it: a declared record is named
// (and described in the catalogue the first time), a kind is the union of its words.
std::string type_text(const record::TypeInfo& type, Catalogue& c, bool input);

template <class T>
std::string type_of(Catalogue& c, bool input) {
  return type_text(record::type_info<T>, c, input);
}

// A function that names T's type, kept by the command table for the catalogue's writer.
using TypeFn = std::string (*)(Catalogue&, bool input);
template <class T>
std::string type_fn(Catalogue& c, bool input) {
  return type_of<T>(c, input);
}

}  // namespace velquorn::models::ts
