#pragma once
// What a record's declaration (models/record_fields.h) gives it, made once per record in its .cpp
// by VQ_RECORD_DEFINE(Type): the JSON writer, the reader of the page's input (`read`: the field
// kinds of models/json_io.h, so the refusals are word for word the same everywhere), the row map
// (models/row_read.h's readers), its shape (models/record_shape.h: what the page's TypeScript types
// and the invariant test read), and its entry among the declared records that the test round-trips.
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/date.h"
#include "common/json_writer.h"
#include "common/text_limits.h"
#include "db/statement.h"
#include "models/json_io.h"
#include "models/record_fields.h"
#include "models/row_read.h"
#include "models/record_shape.h"

namespace velquorn::models::record {

template <class T>
struct is_field : std::false_type {};
template <class R, class M, class D, class RD>
struct is_field<Field<R, M, D, RD>> : std::true_type {};
template <class T>
struct is_check : std::false_type {};
template <class R>
struct is_check<Check<R>> : std::true_type {};

// A record's declaration, evaluated once at compile time.
template <class T>
inline constexpr auto decl_v = vq_record_decl(std::type_identity<T>{});

template <class T>
constexpr auto decl_of() {
  return decl_v<T>;
}

template <class T>
using items_of = std::remove_cvref_t<decltype(decl_v<T>.items)>;

// One item of T's declaration, as a constant: reading it costs no call.
template <class T, std::size_t I>
inline constexpr const auto& item_at = std::get<I>(decl_v<T>.items);

// The positions in T's declaration of the items `Which::keep` keeps, found at compile time. Code
// that walks a record's items is then expanded only for the items it acts on, and takes each as a
// constant rather than through the tuple's accessors: at the low optimisation of the test build,
// every accessor and every lambda instantiated for an item it skips is a function compiled.
template <class T, class Which>
struct item_positions {
  static constexpr auto kept = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<bool, sizeof...(I)>{Which::keep(std::get<I>(decl_v<T>.items))...};
  }(std::make_index_sequence<std::tuple_size_v<items_of<T>>>{});
  static constexpr std::size_t count = [] {
    std::size_t n = 0;
    for (bool k : kept) n += k ? 1 : 0;
    return n;
  }();
  static constexpr std::array<std::size_t, count> at = [] {
    std::array<std::size_t, count> out{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < kept.size(); ++i)
      if (kept[i]) out[n++] = i;
    return out;
  }();
};

// Calls `f` with each item of T's declaration that `Which` keeps, in order.
template <class T, class Which, class F>
void each_item(F&& f) {
  using P = item_positions<T, Which>;
  [&]<std::size_t... K>(std::index_sequence<K...>) {
    (f(item_at<T, P::at[K]>), ...);
  }(std::make_index_sequence<P::count>{});
}

struct FieldItems {
  template <class X>
  static constexpr bool keep(const X&) {
    return is_field<X>::value;
  }
};

// Calls `f` with each field of T's declaration, in order.
template <class T, class F>
void each_field(F&& f) {
  each_item<T, FieldItems>(f);
}

// The addresses of `value`'s members, one for each field of its declaration, in order. A record's
// reader, writers and row map are a loop over a table of its fields made at compile time (each
// entry naming what its member's type needs: functions of that type, shared by every record with
// such a member, and the place of its member among these addresses): the code made for each
// record is then the table's loop call and this one function, not a call for each of its fields.
// At the test build's low optimisation, the function each of the four made for each type of
// field of each record was about a tenth of the code of the core's batches. The writers, which
// take a record that is const, read through the same addresses and write nothing.
//
// Each member pointer is a constant of its own (`member_at`), so that its offset is written into
// the code rather than read from the declaration. The sanitizers' checks are left out of this
// function alone: it reads nothing, and the address of a member of a record that exists cannot
// overflow, but the check of each, with the place it names, was most of the function's code.
template <class T, std::size_t I>
inline constexpr auto member_at = item_at<T, I>.member;

template <class T, class Fields = std::make_index_sequence<item_positions<T, FieldItems>::count>>
struct field_addresses;
template <class T, std::size_t... K>
struct field_addresses<T, std::index_sequence<K...>> {
  __attribute__((no_sanitize("address", "undefined"))) static std::array<void*, sizeof...(K)> of(
      T& value) {
    using P = item_positions<T, FieldItems>;
    return {static_cast<void*>(&(value.*member_at<T, P::at[K]>))...};
  }
};

// The place of each field among T's items in `field_addresses`' list (items that are not fields
// have none, and are never asked for).
template <class T>
inline constexpr auto field_number = [] {
  using P = item_positions<T, FieldItems>;
  std::array<std::size_t, std::tuple_size_v<items_of<T>>> n{};
  for (std::size_t k = 0; k < P::count; ++k) n[P::at[k]] = k;
  return n;
}();

// A table of T's fields that `Which` keeps, one `Entry` each, made by
// `Make::entry(field, place of its member in field_addresses)`.
template <class T, class Which, class Make>
struct field_table {
  using P = item_positions<T, Which>;
  static constexpr auto entries = []<std::size_t... K>(std::index_sequence<K...>) {
    return std::array<typename Make::Entry, P::count>{
        Make::entry(item_at<T, P::at[K]>, field_number<T>[P::at[K]])...};
  }(std::make_index_sequence<P::count>{});
};

// A number that is not finite is written as null, as the JSON text would show it anyway.
template <class M>
json written_value(const M& v) {
  if constexpr (std::is_floating_point_v<M>)
    if (!std::isfinite(v)) return nullptr;
  return json(v);
}

// The fields the writer writes.
struct WrittenFields {
  template <class X>
  static constexpr bool keep(const X& x) {
    if constexpr (is_field<X>::value) return x.written;
    else return false;
  }
};

// The keys of the fields the writer writes, in order.
template <class T>
struct written_keys {
  using Written = item_positions<T, WrittenFields>;
  static constexpr auto keys = []<std::size_t... K>(std::index_sequence<K...>) {
    return std::array<std::string_view, Written::count>{item_at<T, Written::at[K]>.key...};
  }(std::make_index_sequence<Written::count>{});
};

// What writing or reading one field does is the same for every record with a member of its type,
// so it is done by functions of the member's type (and of its default's), not of the field's,
// which the tables of fields name (`member_addresses`).
// Whether no two fields the writer writes share a key, so each member can be added without
// looking for one of its key first.
template <class T>
consteval bool written_keys_differ() {
  const auto& keys = written_keys<T>::keys;
  for (std::size_t i = 0; i < keys.size(); ++i)
    for (std::size_t k = i + 1; k < keys.size(); ++k)
      if (keys[i] == keys[k]) return false;
  return true;
}

// The object's members are added at its end: `json::operator[]` would look for the key among
// those already written first (a record of n fields cost n²/2 comparisons of keys), and the
// members would be copied whenever their list grew.
template <class M>
void write_member(json::object_t& members, std::string_view key, const M& v, bool none_left_out) {
  if constexpr (ts::is_optional<M>::value)
    if (none_left_out && !v) return;
  static_cast<json::object_t::Container&>(members).emplace_back(std::string(key), written_value(v));
}

template <class M>
void append_member(json::array_t& items, const M& v) {
  items.push_back(written_value(v));
}

// One field the writers write: its key and what its member's type writes, into the tree (an
// object's member, or a list's item for a record written as a list) and into a reply's text.
struct FieldWrite {
  std::string_view key;
  std::size_t member = 0;  // its member's place in `field_addresses`
  bool none_left_out = false;
  void (*tree)(void* container, std::string_view key, const void* member, bool none_left_out);
  void (*text)(JsonWriter& w, std::string_view key_text, const void* member, bool none_left_out);
};

template <class M>
void tree_member(void* members, std::string_view key, const void* v, bool none_left_out) {
  write_member(*static_cast<json::object_t*>(members), key, *static_cast<const M*>(v), none_left_out);
}
template <class M>
void tree_item(void* items, std::string_view, const void* v, bool) {
  append_member(*static_cast<json::array_t*>(items), *static_cast<const M*>(v));
}

// The same record written into a reply's text, field by field, with the bytes the tree above
// dumps to: a field left out where the tree leaves it out, the same keys in the same order. The
// keys' texts are made once, at the record's first write (`KeyTexts`).
template <class M>
void stream_member(JsonWriter& w, std::string_view key_text, const M& v, bool none_left_out) {
  if constexpr (ts::is_optional<M>::value)
    if (none_left_out && !v) return;
  w.key_text(key_text).write(v);
}
template <class M>
void text_member(JsonWriter& w, std::string_view key_text, const void* v, bool none_left_out) {
  stream_member(w, key_text, *static_cast<const M*>(v), none_left_out);
}
template <class M>
void text_item(JsonWriter& w, std::string_view, const void* v, bool) {
  w.write(*static_cast<const M*>(v));
}

template <class T>
struct WriteEntry {
  using Entry = FieldWrite;
  template <class F>
  static constexpr FieldWrite entry(const F& f, std::size_t member) {
    using M = typename F::member_type;
    if constexpr (decl_v<T>.as_list)
      return {f.key, member, f.none_left_out, &tree_item<M>, &text_item<M>};
    else return {f.key, member, f.none_left_out, &tree_member<M>, &text_member<M>};
  }
};

template <class T>
using written_table = field_table<T, WrittenFields, WriteEntry<T>>;

// `j` made the record's object (or list), of the written fields of the members at `members`.
void write_fields(json& j, bool as_list, std::span<const FieldWrite> fields,
                  const void* const* members);

// A record's keys' texts (`KeyTexts`), made at its first write into a reply's text and kept for
// the program's life. A constant until then, so that reaching it costs the record no guard.
struct KeyTextsOnce {
  std::atomic<const KeyTexts*> made{nullptr};
};
template <class T>
constinit inline KeyTextsOnce key_texts_of{};

// The record's text, of the written fields of the members at `members`, under `keys` (made into
// `once` at the first write); a record written as a list has none.
void stream_fields(JsonWriter& w, KeyTextsOnce* once, std::span<const std::string_view> keys,
                   std::span<const FieldWrite> fields, const void* const* members);

template <class T>
void write(json& j, const T& value) {
  if constexpr (!decl_v<T>.as_list) static_assert(written_keys_differ<T>(), "two written fields share a key");
  write_fields(j, decl_v<T>.as_list, written_table<T>::entries,
               field_addresses<T>::of(const_cast<T&>(value)).data());
}

template <class T>
void stream(JsonWriter& w, const T& value) {
  stream_fields(w, decl_v<T>.as_list ? nullptr : &key_texts_of<T>, written_keys<T>::keys,
                written_table<T>::entries, field_addresses<T>::of(const_cast<T&>(value)).data());
}

template <class M, class D>
M fallback_value(const D& d) {
  if constexpr (std::is_same_v<D, NotGiven>) return M{};
  else return M(d);
}

// The value under `key`, when `j` is an object that has one.
inline const json* given_value(const json& j, std::string_view key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

// How a value the page sent for a field is named when it is refused: by the field's key, or, for
// a record sent as the list of its values, by its place in that list (`element` from 0).
struct ValueName {
  std::string_view key;
  int element = -1;
};

// "invalid value for field `key`: why", or "element i: why".
std::unexpected<AppError> refused_value(ValueName name, std::string_view why);

// The fields read from the page (whose value may pass a check of its own), and the checks of the
// whole record. Whether a field has a value check is asked at run time: a function's address is
// not always a constant the compiler will compare with null.
struct ReadFields {
  template <class X>
  static constexpr bool keep(const X& x) {
    if constexpr (is_field<X>::value) return x.read();
    else return false;
  }
};
struct CheckItems {
  template <class X>
  static constexpr bool keep(const X&) {
    return is_check<X>::value;
  }
};

// A member's value from the page, by its type's reader.
template <class M>
Status read_by_type(const json& v, M& out) {
  return read_input(v, out);
}

// The reader of a member's type, or none for a type that has none (a field that names its own).
template <class M>
constexpr Status (*type_reader_of())(const json&, M&) {
  if constexpr (requires(const json& v, M& m) { read_input(v, m); }) return &read_by_type<M>;
  else return nullptr;
}

// What a field takes from the page, by how its field takes it (models/json_io.h): required,
// optional or defaulted. An optional member that is not a std::optional takes nothing.
enum class Given { value, none, fallback, nothing, refused };
Given given_field(const json& j, ValueName name, Input input, bool null_default,
                  bool optional_member, const json*& value, Status& refusal);

// One field's value from the page; a value given is read by the field's reader, else by its
// type's. What this does is the same for every record with a member of this type, so it is a
// function of the member's type (and of its default's), not of the field's: each record's code is
// only the calls; and what does not depend on the type at all is `given_field`'s.
template <class M, class D>
Status read_member(const json& j, ValueName name, Input input, bool null_default,
                   const D& fallback, M& target, Status (*read_value)(const json&, M&)) {
  const json* v = nullptr;
  Status refusal{};
  switch (given_field(j, name, input, null_default, ts::is_optional<M>::value, v, refusal)) {
    case Given::value: break;
    case Given::none:
      if constexpr (ts::is_optional<M>::value) target.reset();
      return {};
    case Given::fallback: target = fallback_value<M>(fallback); return {};
    case Given::nothing: return {};
    case Given::refused: return refusal;
  }
  if (auto r = read_value(*v, target); !r) return refused_value(name, r.error().message);
  return {};
}

// A field's own check of the page's value, once every field is read: the first refusal stays.
void check_member(Status& valued, const json& j, ValueName name,
                  Status (*value_check)(const json&));

// One field the page's reader takes: how, and what its member's type reads. The field's default
// and its own reader are kept where the declaration holds them, as the types they are there
// (`D` and `Status (*)(const json&, M&)`); `read` is the function of those types that reads it.
struct FieldRead {
  std::string_view key;
  std::size_t member = 0;  // its member's place in `field_addresses`
  Input input = Input::required;
  bool null_default = false;
  const void* fallback = nullptr;
  const void* input_fn = nullptr;
  Status (*value_check)(const json&) = nullptr;
  Status (*read)(const json& j, ValueName name, const FieldRead& how, void* member) = nullptr;
  std::size_t max_chars = 0;  // a text's bound (its declaration's, else its key's)
};

// A member that holds a date, and one that holds a text with a bound.
template <class M>
inline constexpr bool is_date_member = std::is_same_v<M, Date> || std::is_same_v<M, std::optional<Date>>;
template <class M>
inline constexpr bool is_text_member =
    std::is_same_v<M, std::string> || std::is_same_v<M, std::optional<std::string>>;

// A text field's bound: its declaration's, else its key's.
template <class F>
constexpr std::size_t text_bound(const F& f) {
  if (f.max_chars == text_limits::kBoundWhereRead) return 0;
  return f.max_chars ? f.max_chars : text_limits::bound_by_key(f.key);
}

// The date a field read as text, refused in the field's words when it is none (an optional one
// holding none passes); the text a field read, refused when it is longer than `max`.
Status checked_date(ValueName name, const Date& value);
Status checked_date(ValueName name, const std::optional<Date>& value);
Status checked_text(ValueName name, std::size_t max, const std::string& value);
Status checked_text(ValueName name, std::size_t max, const std::optional<std::string>& value);

template <class M, class D>
Status read_field_of(const json& j, ValueName name, const FieldRead& how, void* member) {
  using InputFn = Status (*)(const json&, M&);
  const InputFn own = *static_cast<const InputFn*>(how.input_fn);
  M& target = *static_cast<M*>(member);
  if constexpr (is_date_member<M>) {
    // Read as text, then tested as a date here, where the refusal can name the field.
    InputFn as_text = &read_date_text;
    Status r = read_member<M>(j, name, how.input, how.null_default,
                              *static_cast<const D*>(how.fallback), target, own ? own : as_text);
    // A field read by a reader of its own states what it takes (a day or empty, say).
    if (r && !own && how.input != Input::none && given_value(j, name.key))
      r = checked_date(name, target);
    return r;
  } else {
    Status r = read_member<M>(j, name, how.input, how.null_default,
                              *static_cast<const D*>(how.fallback), target,
                              own ? own : type_reader_of<M>());
    if constexpr (is_text_member<M>)
      if (r) r = checked_text(name, how.max_chars, target);
    return r;
  }
}

struct ReadEntry {
  using Entry = FieldRead;
  template <class F>
  static constexpr FieldRead entry(const F& f, std::size_t member) {
    using M = typename F::member_type;
    return {f.key,         member, f.input, f.null_default, &f.fallback, &f.input_fn,
            f.value_check, &read_field_of<M, std::remove_cvref_t<decltype(f.fallback)>>,
            text_bound(f)};
  }
};

// The fields of the members at `members` from `j`, which must be an object, in order, stopping at
// the first refusal; then each field's own check. With `by_element`, a value refused is named by
// its place among them.
Status read_fields(const json& j, std::span<const FieldRead> fields, void* const* members,
                   bool by_element);

// What a field's type states of its value, tested on a record the core built itself from an
// outside file (an import's row) rather than read from the page: each date field holds a date
// (an optional one may hold none) and each text is within its bound. The refusal is the page's.
struct FieldValueCheck {
  std::string_view key;
  std::size_t member = 0;  // its member's place in `field_addresses`
  std::size_t max_chars = 0;
  Status (*check)(const FieldValueCheck& how, const void* member) = nullptr;
};

template <class M>
Status check_value_of(const FieldValueCheck& how, const void* member) {
  const M& value = *static_cast<const M*>(member);
  if constexpr (is_date_member<M>) return checked_date({how.key}, value);
  else return checked_text({how.key}, how.max_chars, value);
}

struct CheckedFields {
  template <class X>
  static constexpr bool keep(const X& x) {
    if constexpr (is_field<X>::value) {
      using M = typename X::member_type;
      return x.read() && (is_date_member<M> || is_text_member<M>);
    } else {
      return false;
    }
  }
};

struct CheckEntry {
  using Entry = FieldValueCheck;
  template <class F>
  static constexpr FieldValueCheck entry(const F& f, std::size_t member) {
    using M = typename F::member_type;
    return {f.key, member, text_bound(f), &check_value_of<M>};
  }
};

template <class T>
Status check_values(const T& value) {
  const auto members = field_addresses<T>::of(const_cast<T&>(value));
  for (const FieldValueCheck& c : field_table<T, CheckedFields, CheckEntry>::entries)
    if (auto r = c.check(c, members[c.member]); !r) return r;
  return {};
}

// With `by_element`, `j` holds the values of a list the page sent (`list_as_fields`), and a value
// refused is named by its place in that list.
template <class T>
Status read(const json& j, T& out, bool by_element = false) {
  static_assert(!decl_v<T>.as_list, "a record written as a list is a reply: it has no reader");
  Status checked = read_fields(j, field_table<T, ReadFields, ReadEntry>::entries,
                               field_addresses<T>::of(out).data(), by_element);
  if constexpr (item_positions<T, CheckItems>::count > 0) {
    each_item<T, CheckItems>([&](const auto& x) {
      if (checked) checked = x.check(out);
    });
  }
  return checked;
}

// A record the page may also send as the list of its values, in the order of the fields its
// reader takes: the same values under the fields' keys, for `read`. None when the list's length is
// not the number of those fields.
template <class T>
std::optional<json> list_as_fields(const json& list) {
  if (!list.is_array()) return std::nullopt;
  json object = json::object();
  std::size_t i = 0;
  for (const FieldShape& f : shape_of<T>().fields) {
    if (!f.read()) continue;
    if (i == list.size()) return std::nullopt;
    object[std::string(f.key)] = list[i++];
  }
  if (i != list.size()) return std::nullopt;
  return object;
}

// How a record the page may send as an object or as the list of its values reads the list, and
// words what it refuses.
struct ListForm {
  std::string_view noun;     // names the values in the refusal of a list too long or too short
  bool length_named = true;  // that refusal begins "invalid length N, "
  bool by_element = false;   // a value refused is named "element i", not by its field's key
};

// "[invalid length N, ]expected an array of K [noun ]values"
std::unexpected<AppError> wrong_length(const ListForm& form, std::size_t given, std::size_t expected);

// A kind the page sends as text, read by `parse`.
template <class E>
Status read_text_as(const json& v, E& out, E (*parse)(std::string_view)) {
  std::string text;
  if (auto r = read_input(v, text); !r) return r;
  out = parse(text);
  return {};
}

template <DeclaredEnum E>
Status strict_word(const json& v) {
  E kind{};
  return read_word_strict(v, *vq_enum_decl(std::type_identity<E>{}).words, kind);
}

// A record the page may send as an object or as the list of its values (`list_as_fields`), read
// and refused as `form` says.
template <class T>
Status read_object_or_list(const json& j, T& out, const ListForm& form) {
  if (!j.is_array()) return read(j, out);
  const auto object = list_as_fields<T>(j);
  if (!object) {
    std::size_t read_fields = 0;
    for (const FieldShape& f : shape_of<T>().fields) read_fields += f.read() ? 1 : 0;
    return wrong_length(form, j.size(), read_fields);
  }
  return read(*object, out, form.by_element);
}

// A column read by its member's type.
template <class M>
Result<M> read_column(const db::Statement& st, const rows::Col& c, FlagKind flag) {
  if constexpr (std::is_same_v<M, bool>) {
    switch (flag) {
      case FlagKind::exact64: return rows::flag64_exact(st, c);
      case FlagKind::nonzero: return rows::flag_nonzero(st, c);
      case FlagKind::exact32: break;
    }
    return rows::flag32_exact(st, c);
  } else if constexpr (std::is_same_v<M, std::int64_t>) {
    return rows::int64(st, c);
  } else if constexpr (std::is_same_v<M, std::int32_t>) {
    return rows::int32(st, c);
  } else if constexpr (std::is_same_v<M, double>) {
    return rows::amount(st, c);
  } else if constexpr (std::is_same_v<M, std::string>) {
    return rows::text(st, c);
  } else if constexpr (std::is_same_v<M, Date>) {
    // A stored date is read as the text it is: rows kept before dates were checked stay readable.
    auto v = rows::text(st, c);
    if (!v) return fail(std::move(v.error()));
    return Date(std::move(*v));
  } else if constexpr (std::is_same_v<M, std::optional<Date>>) {
    auto v = rows::opt_text(st, c);
    if (!v) return fail(std::move(v.error()));
    if (!*v) return M{};
    return M{Date(std::move(**v))};
  } else if constexpr (std::is_same_v<M, std::optional<std::int64_t>>) {
    return rows::opt_int64(st, c);
  } else if constexpr (std::is_same_v<M, std::optional<std::int32_t>>) {
    return rows::opt_int32(st, c);
  } else if constexpr (std::is_same_v<M, std::optional<double>>) {
    return rows::opt_amount(st, c);
  } else if constexpr (std::is_same_v<M, std::optional<std::string>>) {
    return rows::opt_text(st, c);
  } else if constexpr (std::is_same_v<M, std::optional<bool>>) {
    auto v = rows::opt_int64(st, c);
    if (!v) return fail(std::move(v.error()));
    if (!*v) return std::optional<bool>{};
    return std::optional<bool>{flag == FlagKind::nonzero ? **v != 0 : **v == 1};
  } else if constexpr (DeclaredEnum<M>) {
    // A stored word outside the kind's words, or none, reads as the kind's fall-back.
    auto v = rows::text_or(st, c, "");
    if (!v) return fail(std::move(v.error()));
    return stored_kind<M>(*v);
  } else if constexpr (ts::is_optional<M>::value && DeclaredEnum<typename M::value_type>) {
    auto v = rows::opt_text(st, c);
    if (!v) return fail(std::move(v.error()));
    if (!*v) return M{};
    return M{stored_kind<typename M::value_type>(**v)};
  } else {
    static_assert(sizeof(M) == 0, "no column reader for this member: declare .row_with or .no_row");
  }
}

// How a field's column is read, but for its reader and fall-back.
struct ColumnRead {
  RowRead row;
  FlagKind flag;
  bool word_not_null;
};

// A field's column, read by its member's type and the type of its fall-back (`RD`).
template <class M, class RD>
Result<M> read_field(const db::Statement& st, const rows::Col& c, ColumnRead how,
                     Result<M> (*row_fn)(const db::Statement&, const rows::Col&),
                     const RD& row_fallback) {
  if constexpr (DeclaredEnum<M>) {
    if (how.word_not_null && how.row == RowRead::by_type) {
      auto v = rows::text(st, c);
      if (!v) return fail(std::move(v.error()));
      return stored_kind<M>(*v);
    }
  }
  switch (how.row) {
    case RowRead::custom: return row_fn(st, c);
    case RowRead::or_null:
      if constexpr (!std::is_same_v<RD, NotGiven>) {
        auto i = rows::resolve(st, c);
        if (!i) return fail(std::move(i.error()));
        if (st.is_null(*i)) return M(row_fallback);
      }
      return read_column<M>(st, c, how.flag);
    case RowRead::lenient:
      if constexpr (!std::is_same_v<RD, NotGiven>) {
        auto v = read_column<M>(st, c, how.flag);
        if (v) return v;
        return M(row_fallback);
      }
      return read_column<M>(st, c, how.flag);
    case RowRead::by_type:
    case RowRead::none: break;
  }
  return read_column<M>(st, c, how.flag);
}

// Whether a member's type has a column reader of its own; a list or a record held inside has a
// column only when the declaration names its reader.
template <class M>
struct type_reader
    : std::bool_constant<std::is_arithmetic_v<M> || std::is_same_v<M, std::string> ||
                         std::is_same_v<M, Date> || DeclaredEnum<M>> {};
template <class U>
struct type_reader<std::optional<U>> : type_reader<U> {};
template <class M>
constexpr bool has_type_reader = type_reader<M>::value;

template <class F>
constexpr bool has_column(const F& f) {
  using M = typename F::member_type;
  if (f.row == RowRead::none) return false;
  if constexpr (!has_type_reader<M>) return f.row == RowRead::custom;
  return true;
}

// The fields T's row map reads, and the columns its table has that it leaves out.
struct ColumnFields {
  template <class X>
  static constexpr bool keep(const X& x) {
    if constexpr (is_field<X>::value) return has_column(x);
    else return false;
  }
};
struct SkippedColumns {
  template <class X>
  static constexpr bool keep(const X&) {
    return std::is_same_v<X, SkipColumn>;
  }
};

// What the row map and the shape read of T's declaration, as tables made at compile time.
template <class T>
struct decl_tables {
  using Columns = item_positions<T, ColumnFields>;
  using Fields = item_positions<T, FieldItems>;
  using Skipped = item_positions<T, SkippedColumns>;
  template <class F>
  static constexpr FieldShape field_shape(const F& x) {
    using M = typename F::member_type;
    return FieldShape{.key = x.key,
                      .input = x.input,
                      .written = x.written,
                      .has_column = has_column(x),
                      .read_by_type = x.row != RowRead::custom && has_type_reader<M>,
                      .joined = x.joined_column,
                      .none_left_out = x.none_left_out,
                      .column = x.column_name(),
                      .type = &type_info<M>,
                      .words = x.words,
                      .word_count = x.word_count,
                      .max_chars = is_text_member<M> ? text_bound(x) : 0};
  }
  // The names of the columns the row map reads, in the order it reads them.
  static constexpr auto columns = []<std::size_t... K>(std::index_sequence<K...>) {
    return std::array<std::string_view, Columns::count>{
        item_at<T, Columns::at[K]>.column_name()...};
  }(std::make_index_sequence<Columns::count>{});
  static constexpr auto fields = []<std::size_t... K>(std::index_sequence<K...>) {
    return std::array<FieldShape, Fields::count>{field_shape(item_at<T, Fields::at[K]>)...};
  }(std::make_index_sequence<Fields::count>{});
  static constexpr auto skipped = []<std::size_t... K>(std::index_sequence<K...>) {
    return std::array<std::string_view, Skipped::count>{item_at<T, Skipped::at[K]>.column...};
  }(std::make_index_sequence<Skipped::count>{});
};

// The column of the field at `position` among those a row map reads: its own position, where the
// rows are read by position; else where `found` has it; else its name.
rows::Col column_at(bool by_position, int field_position, int position,
                    const std::vector<int>* found, std::string_view name);

// A column's value into its member, or the error that ends the row's read.
template <class M>
void keep_column(Result<M>&& v, M& target, std::optional<AppError>& error) {
  if (!v) error = std::move(v.error());
  else target = std::move(*v);
}

template <class M, class RD>
void read_member_column(const db::Statement& st, const rows::Col& c, ColumnRead how,
                        Result<M> (*row_fn)(const db::Statement&, const rows::Col&),
                        const RD& row_fallback, M& target, std::optional<AppError>& error) {
  keep_column<M>(read_field<M>(st, c, how, row_fn, row_fallback), target, error);
}

// One column the row map reads: where, how, and what its member's type reads. The field's own
// reader and fall-back are kept where the declaration holds them, as the types they are there
// (`Result<M> (*)(const db::Statement&, const rows::Col&)` and `RD`).
struct FieldColumn {
  std::string_view column;
  int position = -1;
  std::size_t member = 0;  // its member's place in `field_addresses`
  ColumnRead how{};
  const void* row_fn = nullptr;
  const void* row_fallback = nullptr;
  void (*read)(const db::Statement& st, const rows::Col& c, const FieldColumn& f, void* member,
               std::optional<AppError>& error) = nullptr;
};

template <class M, class RD>
void read_column_of(const db::Statement& st, const rows::Col& c, const FieldColumn& f, void* member,
                    std::optional<AppError>& error) {
  using RowFn = Result<M> (*)(const db::Statement&, const rows::Col&);
  const RowFn row_fn = *static_cast<const RowFn*>(f.row_fn);
  if constexpr (has_type_reader<M>)
    read_member_column<M>(st, c, f.how, row_fn, *static_cast<const RD*>(f.row_fallback),
                          *static_cast<M*>(member), error);
  else
    keep_column<M>(row_fn(st, c), *static_cast<M*>(member), error);
}

struct ColumnEntry {
  using Entry = FieldColumn;
  template <class F>
  static constexpr FieldColumn entry(const F& f, std::size_t member) {
    using M = typename F::member_type;
    return {f.column_name(), f.position, member, {f.row, f.flag, f.word_not_null}, &f.row_fn,
            &f.row_fallback, &read_column_of<M, std::remove_cvref_t<decltype(f.row_fallback)>>};
  }
};

// What reads and writes a member of the types most records hold is made once, in record_io.cpp,
// rather than in every batch of sources that defines a record with one.
#define VQ_RECORD_MEMBER_TYPES_(X)                                                                  \
  X(bool) X(std::int32_t) X(std::int64_t) X(double) X(std::string) X(std::optional<bool>)           \
  X(std::optional<std::int32_t>) X(std::optional<std::int64_t>) X(std::optional<double>)            \
  X(std::optional<std::string>) X(Date) X(std::optional<Date>)
// ... and with the defaults they are most often declared with: the page's, then the row's.
#define VQ_RECORD_INPUT_DEFAULTS_(X)                                                                \
  X(double, double) X(bool, bool) X(std::int64_t, std::int64_t) X(std::int32_t, int)                \
  X(std::int64_t, int) X(std::string, const char*)
#define VQ_RECORD_ROW_DEFAULTS_(X)                                                                  \
  X(double, double) X(bool, bool) X(std::int32_t, int) X(std::int64_t, int)                         \
  X(std::string, const char*) X(std::optional<std::string>, std::nullopt_t)                        \
  X(std::optional<std::int64_t>, std::nullopt_t) X(std::optional<Date>, std::nullopt_t)            \
  X(Date, const char*)
// `extern` declares them (here), nothing defines them (record_io.cpp).
#define VQ_RECORD_MEMBER_OF_TYPE_(EXTERN, M)                                                        \
  EXTERN template void tree_member<M>(void*, std::string_view, const void*, bool);                  \
  EXTERN template void text_member<M>(JsonWriter&, std::string_view, const void*, bool);            \
  EXTERN template Status read_field_of<M, NotGiven>(const json&, ValueName, const FieldRead&, void*); \
  EXTERN template void read_column_of<M, NotGiven>(const db::Statement&, const rows::Col&,           \
                                                   const FieldColumn&, void*, std::optional<AppError>&);
#define VQ_RECORD_INPUT_DEFAULT_(EXTERN, M, D) \
  EXTERN template Status read_field_of<M, D>(const json&, ValueName, const FieldRead&, void*);
#define VQ_RECORD_ROW_DEFAULT_(EXTERN, M, RD)                                               \
  EXTERN template void read_column_of<M, RD>(const db::Statement&, const rows::Col&,        \
                                             const FieldColumn&, void*, std::optional<AppError>&);
#define VQ_RECORD_EXTERN_MEMBER_(M) VQ_RECORD_MEMBER_OF_TYPE_(extern, M)
#define VQ_RECORD_EXTERN_INPUT_DEFAULT_(M, D) VQ_RECORD_INPUT_DEFAULT_(extern, M, D)
#define VQ_RECORD_EXTERN_ROW_DEFAULT_(M, RD) VQ_RECORD_ROW_DEFAULT_(extern, M, RD)
VQ_RECORD_MEMBER_TYPES_(VQ_RECORD_EXTERN_MEMBER_)
VQ_RECORD_INPUT_DEFAULTS_(VQ_RECORD_EXTERN_INPUT_DEFAULT_)
VQ_RECORD_ROW_DEFAULTS_(VQ_RECORD_EXTERN_ROW_DEFAULT_)

// The columns into the members at `members`, in order, until one fails (`error`). With `known`,
// a record read by column name looks its columns (`names`) up once per statement; a column the
// rows lack is still asked for by name, so it fails as it does without.
void read_columns(const db::Statement& st, bool by_position, ColumnPositions* known,
                  std::span<const std::string_view> names, std::span<const FieldColumn> columns,
                  void* const* members, std::optional<AppError>& error);

// The same, or the refusal of the first that fails.
Status read_columns(const db::Statement& st, bool by_position, std::span<const FieldColumn> columns,
                    void* const* members);

template <class T>
Result<T> map_row(const db::Statement& st, ColumnPositions* known = nullptr) {
  T out{};
  std::optional<AppError> error;
  read_columns(st, decl_v<T>.rows == RowSource::by_position, known, decl_tables<T>::columns,
               field_table<T, ColumnFields, ColumnEntry>::entries, field_addresses<T>::of(out).data(),
               error);
  if (error) return fail(std::move(*error));
  return out;
}

// The refusal of a record that has no rows to be read from one.
std::unexpected<AppError> no_row_map(std::string_view record);

// The record's shape (models/record_shape.h), a constant.
template <class T>
inline constexpr RecordShape shape_v{.name = decl_v<T>.name,
                                     .rows = decl_v<T>.rows,
                                     .table = decl_v<T>.table,
                                     .reads = decl_v<T>.reads,
                                     .as_list = decl_v<T>.as_list,
                                     .skipped_columns = decl_tables<T>::skipped,
                                     .fields = decl_tables<T>::fields};

template <class T>
const RecordShape& make_shape() {
  return shape_v<T>;
}

// What the invariant test does with a record: one made by its default constructor is read from
// the page's value `in` or from the row `row` (when given), then written as a tree into `tree`,
// and as a reply writes it into `text` (when given). The refusal is its reader's or its row
// map's. Everything but what takes the record's type is done once for every record
// (record_io.cpp), so each record's part is the one function `use_record`.
struct RecordUse {
  const json* in = nullptr;
  const db::Statement* row = nullptr;
  json* tree = nullptr;
  std::string* text = nullptr;
};
using UseRecord = Status (*)(const RecordUse&);

template <class T>
Status use_record(const RecordUse& use) {
  T value{};
  Status made{};
  if constexpr (decl_v<T>.reads) {
    if (use.in) made = read_input(*use.in, value);
  }
  if constexpr (decl_v<T>.rows != RowSource::none) {
    if (use.row)
      made = read_columns(*use.row, decl_v<T>.rows == RowSource::by_position,
                          field_table<T, ColumnFields, ColumnEntry>::entries,
                          field_addresses<T>::of(value).data());
  }
  if (made) {
    to_json(*use.tree, value);
    if (use.text) write_text_with(*use.text, &write_value_at<T>, &value);
  }
  return made;
}

// read_input, then to_json; or the reader's refusal.
struct RoundTrip {
  UseRecord use = nullptr;
  explicit operator bool() const { return use != nullptr; }
  Result<json> operator()(const json& in) const;
};
// The row map, then to_json; or the row map's refusal.
struct MapToJson {
  UseRecord use = nullptr;
  explicit operator bool() const { return use != nullptr; }
  Result<json> operator()(const db::Statement& st) const;
};
// The record's text as a reply writes it (`vq_write_json`), and as its tree dumps, for the record
// the reader makes of `in` (a reply, which has no reader, is a record of its defaults); or the
// reader's refusal.
struct Texts {
  UseRecord use = nullptr;
  explicit operator bool() const { return use != nullptr; }
  Result<std::pair<std::string, std::string>> operator()(const json& in) const;
};

// A declared record as the invariant test sees it.
struct RecordInfo {
  std::string_view name;
  RowSource rows;
  std::string_view table;
  bool reads;
  const RecordShape& (*shape)();
  RoundTrip round_trip;
  MapToJson map_to_json;
  Texts texts;

  std::span<const std::string_view> skipped_columns() const { return shape().skipped_columns; }
  json seed(int salt, bool every_field) const { return seed_record(shape(), salt, every_field); }
  bool same_both_ways(const json& in, const json& out, std::string& where) const {
    return same_record(shape(), in, out, where);
  }
  std::vector<RowColumn> row_columns(const json& full_seed) const {
    return record::row_columns(shape(), full_seed);
  }
};

template <class T>
constexpr RecordInfo info_of() {
  constexpr auto& d = decl_v<T>;
  UseRecord use = nullptr;
  if constexpr (std::is_default_constructible_v<T>) use = &use_record<T>;
  return RecordInfo{d.name,
                    d.rows,
                    d.table,
                    d.reads,
                    &shape_of<T>,
                    {d.reads ? use : nullptr},
                    {d.rows != RowSource::none ? use : nullptr},
                    {use}};
}

template <class T>
inline constexpr RecordInfo info_v = info_of<T>();

// Every record declared in the linked program, in no particular order.
bool register_record(const RecordInfo& info);
std::span<const RecordInfo> declared_records();

}  // namespace velquorn::models::record

#define VQ_RECORD_DEFINE_COMMON_(Type)                                                        \
  void to_json(::velquorn::json& j, const Type& value) {                                      \
    ::velquorn::models::record::write(j, value);                                              \
  }                                                                                           \
  void vq_write_json(::velquorn::JsonWriter& w, std::type_identity<Type>, const Type& value) { \
    ::velquorn::models::record::stream(w, value);                                             \
  }                                                                                           \
  ::velquorn::Result<Type> vq_map_row(std::type_identity<Type>, const ::velquorn::db::Statement& st) { \
    if constexpr (::velquorn::models::record::decl_of<Type>().rows ==                          \
                  ::velquorn::models::record::RowSource::none) {                                \
      (void)st;                                                                                 \
      return ::velquorn::models::record::no_row_map(#Type);                                     \
    } else {                                                                                    \
      return ::velquorn::models::record::map_row<Type>(st);                                     \
    }                                                                                           \
  }                                                                                           \
  const ::velquorn::models::record::RecordShape& vq_record_shape(std::type_identity<Type>) {    \
    return ::velquorn::models::record::make_shape<Type>();                                    \
  }                                                                                           \
  [[maybe_unused]] static const bool vq_registered_##Type =                                   \
      ::velquorn::models::record::register_record(::velquorn::models::record::info_v<Type>)

#define VQ_RECORD_DEFINE_CHECK_(Type)                                 \
  ::velquorn::Status check_fields(const Type& value) {                \
    return ::velquorn::models::record::check_values(value);           \
  }

// Defines, in the record's .cpp, what its VQ_RECORD declared.
#define VQ_RECORD_DEFINE(Type)                                                              \
  VQ_RECORD_DEFINE_COMMON_(Type);                                                           \
  VQ_RECORD_DEFINE_CHECK_(Type)                                                           \
  ::velquorn::Status read_input(const ::velquorn::json& j, Type& out) {                     \
    return ::velquorn::models::record::read(j, out);                                        \
  }                                                                                         \
  void from_json(const ::velquorn::json& j, Type& out) {                                    \
    ::velquorn::models::throw_if_failed(read_input(j, out));                                \
  }

// Defines, in the record's .cpp, what its VQ_REPLY declared.
#define VQ_REPLY_DEFINE(Type) VQ_RECORD_DEFINE_COMMON_(Type)

#define VQ_ENUM_DEFINE_WITH_(Type, read_word)                                              \
  void to_json(::velquorn::json& j, Type value) { j = ::velquorn::models::record::word(value); } \
  void vq_write_json(::velquorn::JsonWriter& w, std::type_identity<Type>, Type value) {     \
    w.write(::velquorn::models::record::word(value));                                      \
  }                                                                                         \
  ::velquorn::Status read_input(const ::velquorn::json& j, Type& out) { return read_word; }  \
  void from_json(const ::velquorn::json& j, Type& out) {                                    \
    ::velquorn::models::throw_if_failed(read_input(j, out));                                \
  }

// Defines, in the kind's .cpp, what its VQ_ENUM declared.
#define VQ_ENUM_DEFINE(Type)                                                    \
  VQ_ENUM_DEFINE_WITH_(Type, ::velquorn::models::read_word_strict(             \
                                 j, *vq_enum_decl(std::type_identity<Type>{}).words, out))

// The same for a kind the page may send as any text, read by `parse` (never refused, but for a
// value that is not text); a field that wants one of its words exactly says
// `.then_check(&record::strict_word<Type>)`.
#define VQ_ENUM_DEFINE_READ_BY(Type, parse) \
  VQ_ENUM_DEFINE_WITH_(Type, ::velquorn::models::record::read_text_as(j, out, parse))

// Defines what VQ_RECORD declared, for a record the page may also send as the list of its values
// (`read_object_or_list`); the rest are the members of its `record::ListForm`, in order or
// designated: VQ_RECORD_DEFINE_LIST_FORM(Budget, "budget"), or (…, .by_element = true).
#define VQ_RECORD_DEFINE_LIST_FORM(Type, ...)                                               \
  VQ_RECORD_DEFINE_COMMON_(Type);                                                           \
  VQ_RECORD_DEFINE_CHECK_(Type)                                                           \
  ::velquorn::Status read_input(const ::velquorn::json& j, Type& out) {                     \
    static constexpr ::velquorn::models::record::ListForm form{__VA_ARGS__};                \
    return ::velquorn::models::record::read_object_or_list(j, out, form);                   \
  }                                                                                         \
  void from_json(const ::velquorn::json& j, Type& out) {                                    \
    ::velquorn::models::throw_if_failed(read_input(j, out));                                \
  }

// Defines what VQ_RECORD declared but the reader, for a record whose reader takes another form
// too and hands its object form to `::velquorn::models::record::read`.
#define VQ_RECORD_DEFINE_OWN_READER(Type)                                                   \
  VQ_RECORD_DEFINE_COMMON_(Type);                                                           \
  VQ_RECORD_DEFINE_CHECK_(Type)                                                           \
  void from_json(const ::velquorn::json& j, Type& out) {                                    \
    ::velquorn::models::throw_if_failed(read_input(j, out));                                \
  }
