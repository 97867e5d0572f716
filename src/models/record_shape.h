#pragma once
// A declared record's shape as plain data: each field's key, how the reader takes it, its column
// and the type of its value. Made once per record, at compile time (VQ_RECORD_DEFINE), so
// what reads a declaration generically — the page's TypeScript types (models/ts_types.h) and the
// invariant test's seeds, comparisons and synthetic rows — is compiled once, not once per record
// and per type it holds.
#include <array>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/date.h"
#include "common/long_text.h"
#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models::ts {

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
// Written only: a fixed-size table of figures, or a view of a table compiled in.
template <class T, std::size_t N>
struct is_list<std::array<T, N>> : std::true_type {};
template <class T, std::size_t N>
struct is_list<std::span<T, N>> : std::true_type {};
// Written only: figures under names, in the names' order.
template <class T>
struct is_map : std::false_type {};
template <class V, class C, class A>
struct is_map<std::map<std::string, V, C, A>> : std::true_type {};

}  // namespace velquorn::models::ts

namespace velquorn::models::record {

enum class ValueKind { boolean, whole_number, amount, text, date, optional, list, map, record, kind, other };

// The type of a member, or of a command's argument or reply.
struct TypeInfo {
  ValueKind kind = ValueKind::other;
  const TypeInfo* item = nullptr;            // optional, list, map: the type held
  const RecordShape& (*record)() = nullptr;  // record: its shape (a call, as a record may hold itself)
  const std::string_view* words = nullptr;   // kind: its words
  std::size_t word_count = 0;
  json (*default_value)() = nullptr;         // other: its own default, as its own writer writes it
};

struct FieldShape {
  std::string_view key;
  Input input = Input::required;
  bool written = true;
  bool has_column = false;
  // Read from its column by its type's own reader, so a synthetic row's value comes back as bound.
  bool read_by_type = false;
  bool joined = false;
  bool none_left_out = false;  // an optional holding none is not written: the key may be missing
  std::string_view column;
  const TypeInfo* type = nullptr;
  // A text the page reads as one of these words (the declaration's `one_of`).
  const std::string_view* words = nullptr;
  std::size_t word_count = 0;
  // A text's bound from the page, in characters (0: not a text).
  std::size_t max_chars = 0;

  bool read() const { return input != Input::none; }
};

// A constant, made from the declaration at compile time (models/record_io.h): its lists are
// tables compiled in, so a record's shape costs no code to build nor a guard to reach.
struct RecordShape {
  std::string_view name;
  RowSource rows = RowSource::none;
  std::string_view table;
  bool reads = true;
  bool as_list = false;  // written as the list of its fields' values
  std::span<const std::string_view> skipped_columns;
  std::span<const FieldShape> fields;  // in declaration order
};

template <class T>
constexpr TypeInfo make_type_info();

template <class T>
inline constexpr TypeInfo type_info = make_type_info<T>();

template <class T>
const RecordShape& shape_of() {
  return vq_record_shape(std::type_identity<T>{});
}

template <class T>
constexpr TypeInfo make_type_info() {
  if constexpr (std::is_same_v<T, bool>) {
    return {.kind = ValueKind::boolean};
  } else if constexpr (std::is_integral_v<T>) {
    return {.kind = ValueKind::whole_number};
  } else if constexpr (std::is_floating_point_v<T>) {
    return {.kind = ValueKind::amount};
  } else if constexpr (std::is_same_v<T, Date>) {
    return {.kind = ValueKind::date};
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                       std::is_same_v<T, LongText>) {
    return {.kind = ValueKind::text};
  } else if constexpr (ts::is_optional<T>::value) {
    return {.kind = ValueKind::optional, .item = &type_info<typename T::value_type>};
  } else if constexpr (ts::is_list<T>::value) {
    return {.kind = ValueKind::list, .item = &type_info<std::remove_cv_t<typename T::value_type>>};
  } else if constexpr (ts::is_map<T>::value) {
    return {.kind = ValueKind::map, .item = &type_info<typename T::mapped_type>};
  } else if constexpr (DeclaredRecord<T>) {
    return {.kind = ValueKind::record, .record = &shape_of<T>};
  } else if constexpr (DeclaredEnum<T>) {
    constexpr auto d = vq_enum_decl(std::type_identity<T>{});
    return {.kind = ValueKind::kind, .words = d.words->data(), .word_count = d.words->size()};
  } else if constexpr (requires { json(T{}); }) {
    return {.kind = ValueKind::other, .default_value = [] { return json(T{}); }};
  } else {
    return {.kind = ValueKind::other};
  }
}

// --- the invariant test's view of a declared record -------------------------------------------

// A value of the type that its reader takes: every whole number, amount, text and flag different,
// so a field written under another's key shows.
json seed_value(const TypeInfo& type, int salt);
json seed_record(const RecordShape& shape, int salt, bool every_field);

// Whether `out` (written) holds what `in` (read) gave, for every field both read and written;
// else `where` names the field.
bool same_value(const TypeInfo& type, const json& in, const json& out, std::string& where);
bool same_record(const RecordShape& shape, const json& in, const json& out, std::string& where);

// One column of a synthetic row: its name (or position), the value bound for it and the key its
// value comes back under, when the comparison can expect it back as bound.
struct RowColumn {
  std::string column;
  bool joined = false;
  json value;        // bound: a number, text, flag as 1 or 0, or null
  std::string key;   // empty: not compared (read by the field's own reader)
};
std::vector<RowColumn> row_columns(const RecordShape& shape, const json& full_seed);

}  // namespace velquorn::models::record
