#pragma once
// One declaration per record. A record's field list, written once after the struct, gives it its
// JSON writer, its reader of the page's input and its row map; one line per kind gives the kind
// its words. Nothing else lists a record's fields.
//
//   VQ_RECORD(Estimate, table("estimates"),
//             VQ_OPT(id), VQ_REQ(estimate_number), VQ_DEF(status, EstimateStatus::Draft),
//             VQ_DEF(line_items, empty).no_row(), VQ_OUT(row_version))
//
// Each field says how the reader takes it (models/json_io.h's three kinds, plus "written only"):
//   VQ_REQ(m)     required: absent or null refuses the object
//   VQ_OPT(m)     optional: absent or null is none
//   VQ_DEF(m, v)  defaulted: absent gives v (`empty`: the member's empty value), null refuses
//   VQ_OUT(m)     written, never read from the page (a stored version, a name looked up)
// The writer writes the fields in declaration order, std::optional as null; the reader reads them
// in the same order and stops at the first refusal.
//
// Where the JSON differs from the row the declaration says so on the field:
//   .as("key")         the JSON key is not the member's name
//   .col("c") / .at(i) the row's column has another name, or is read by position
//   .no_row()          no column holds it (a list kept in its own table, a value filled later)
//   .joined()          its column comes from a joined table, not the record's own
//   .input_only()      read from the page, never written back
//   .row_only()        read from its row, never written nor read from the page (what the core
//                      keeps beside the record: the party an entry was written for)
//   .input_with(fn)    the page's value is read by `fn` instead of the member type's reader (a count
//                      read as a signed number, so that `.then_check` refuses one below 0 in its
//                      own words)
//   .null_as_default() defaulted, and null too gives v (a list the page may send as null)
//   .left_out_when_none()  an optional member that holds none is not written at all, rather than
//                      written as null (a key the page tests for)
//   .then_check(fn)    the page's value, when given and not null, must also pass `fn`: checked
//                      once every field is read, and refused as that field's value (a word read
//                      leniently as the member's type but strictly from the page)
//   .row_or(v)         a NULL column gives v;  .lenient(v): any unreadable column gives v
//   .row_with(fn)      the column is read by `fn` (text holding a list, a word read leniently)
//   .flag64() / .nonzero()  a flag stored as a 64-bit 1, or as anything but 0 (default: 32-bit 1)
//   .not_null()        a kind's column holding NULL fails the row (by default it reads as the
//                      kind's fall-back, as any other unknown word does)
//   .one_of(words)     a text the page reads as one of these words; the core itself keeps and
//                      reads it as text (a word it refuses is refused by the service, in its words)
//   .at_most(n)        a text of at most n characters from the page; without it a text's bound
//                      is its key's (text_limits::bound_by_key: a name, number or code 100, any
//                      other text 4,000). Longer is refused in the field's words, never cut.
// A member of type Date (common/date.h) is a date: from the page only what dates::parse takes
// strictly, an optional one absent, null or "" (none, never stored as ''); from a row, its text.
// A list member has no column unless `.row_with` names its reader.
//
// The record's rows: `table("t")` (by column name, and the table's columns must all be read:
// `skip_column("c")` names one the record leaves out on purpose), `query_rows` (by column name
// from a query that is no single table's), `by_position` (columns 0, 1, … in declaration order),
// or `no_rows`; `no_rows_as_list`: no rows, and written as a list of its fields' values in
// declaration order (a pair the page takes apart), not as an object. `VQ_REPLY` declares a
// record the page only receives: no reader.
//
// Fields that mean the same in several records (a document line's price, a postal address) are
// declared once, on a struct the records derive from: VQ_FIELDS(Group, …) beside it, and
// VQ_GROUP(Group) among each record's fields where they stand. A reply (VQ_REPLY) reads nothing
// from the page, so one that takes a group ignores how the group's fields are read.
//
// The definitions are made once, in the record's .cpp, by VQ_RECORD_DEFINE(Type)
// (models/record_io.h); the same file is where a kind's VQ_ENUM_DEFINE goes.
// Among them is the record's (or kind's) writer into a reply's text, `vq_write_json`, which
// writes it field by field with the bytes its to_json's tree would dump to (common/json_writer.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/date.h"
#include "common/error.h"
#include "common/json.h"
#include "common/text.h"

namespace velquorn {
class JsonWriter;
}

namespace velquorn::db {
class Statement;
}

namespace velquorn::models {
namespace rows {
struct Col;
}

namespace record {

enum class Input { required, optional, defaulted, none };
enum class RowRead { by_type, or_null, lenient, custom, none };
enum class FlagKind { exact32, exact64, nonzero };
enum class RowSource { table, query, by_position, none };

// "No value given": a defaulted field whose default is its member's empty value, or a row read
// without a fall-back.
struct NotGiven {};

// A fall-back's value when none is given. `std::nullopt_t` has no default constructor, and some
// compilers build a default member initializer even where every use names the member.
template <class T>
constexpr T empty_value() {
  if constexpr (std::is_same_v<T, std::nullopt_t>) return std::nullopt;
  else return T{};
}

template <class R, class M, class D = NotGiven, class RD = NotGiven>
struct Field {
  using record_type = R;
  using member_type = M;
  using RowFn = Result<M> (*)(const db::Statement&, const rows::Col&);
  using ValueCheck = Status (*)(const json&);
  using InputFn = Status (*)(const json&, M&);

  M R::*member = nullptr;
  std::string_view name{};  // the member's name: the key and the column unless said otherwise
  std::string_view key{};
  Input input = Input::required;
  D fallback{};
  bool written = true;
  std::string_view column{};
  int position = -1;
  RowRead row = RowRead::by_type;
  RD row_fallback = empty_value<RD>();
  RowFn row_fn = nullptr;
  FlagKind flag = FlagKind::exact32;
  bool joined_column = false;
  bool word_not_null = false;
  bool null_default = false;
  bool none_left_out = false;
  ValueCheck value_check = nullptr;
  InputFn input_fn = nullptr;
  const std::string_view* words = nullptr;  // one_of: the page's words for a text
  std::size_t word_count = 0;
  std::size_t max_chars = 0;  // at_most: a text's bound; 0 is its key's

  constexpr Field as(std::string_view k) const { return with([&](Field& f) { f.key = k; }); }
  constexpr Field col(std::string_view c) const { return with([&](Field& f) { f.column = c; }); }
  constexpr Field at(int i) const { return with([&](Field& f) { f.position = i; }); }
  constexpr Field no_row() const { return with([](Field& f) { f.row = RowRead::none; }); }
  constexpr Field joined() const { return with([](Field& f) { f.joined_column = true; }); }
  constexpr Field input_only() const { return with([](Field& f) { f.written = false; }); }
  constexpr Field row_only() const {
    return with([](Field& f) {
      f.written = false;
      f.input = Input::none;
    });
  }
  constexpr Field input_with(InputFn fn) const {
    return with([&](Field& f) { f.input_fn = fn; });
  }
  constexpr Field flag64() const { return with([](Field& f) { f.flag = FlagKind::exact64; }); }
  constexpr Field nonzero() const { return with([](Field& f) { f.flag = FlagKind::nonzero; }); }
  constexpr Field not_null() const { return with([](Field& f) { f.word_not_null = true; }); }
  constexpr Field null_as_default() const {
    return with([](Field& f) { f.null_default = true; });
  }
  constexpr Field left_out_when_none() const {
    static_assert(requires(const M& m) { m.has_value(); }, "only an optional member may be left out");
    return with([](Field& f) { f.none_left_out = true; });
  }
  constexpr Field then_check(ValueCheck fn) const {
    return with([&](Field& f) { f.value_check = fn; });
  }
  template <std::size_t N>
  constexpr Field one_of(const std::array<std::string_view, N>& w) const {
    static_assert(std::is_same_v<M, std::string> || std::is_same_v<M, std::optional<std::string>>,
                  "one_of names the words of a text");
    return with([&](Field& f) {
      f.words = w.data();
      f.word_count = N;
    });
  }
  constexpr Field at_most(std::size_t n) const {
    return with([&](Field& f) { f.max_chars = n; });
  }
  constexpr Field row_with(RowFn fn) const {
    return with([&](Field& f) {
      f.row = RowRead::custom;
      f.row_fn = fn;
    });
  }
  template <class X>
  constexpr Field<R, M, D, X> row_or(X v) const {
    return rebase(RowRead::or_null, v);
  }
  template <class X>
  constexpr Field<R, M, D, X> lenient(X v) const {
    return rebase(RowRead::lenient, v);
  }

  constexpr std::string_view column_name() const { return column.empty() ? name : column; }
  constexpr bool read() const { return input != Input::none; }

 private:
  template <class F>
  constexpr Field with(F change) const {
    Field f = *this;
    change(f);
    return f;
  }
  template <class X>
  constexpr Field<R, M, D, X> rebase(RowRead how, X v) const {
    return Field<R, M, D, X>{.member = member,
                             .name = name,
                             .key = key,
                             .input = input,
                             .fallback = fallback,
                             .written = written,
                             .column = column,
                             .position = position,
                             .row = how,
                             .row_fallback = v,
                             .row_fn = row_fn,
                             .flag = flag,
                             .joined_column = joined_column,
                             .word_not_null = word_not_null,
                             .null_default = null_default,
                             .none_left_out = none_left_out,
                             .value_check = value_check,
                             .input_fn = input_fn,
                             .words = words,
                             .word_count = word_count,
                             .max_chars = max_chars};
  }
};

// Where a record's columns sit in one statement's rows. A record read by column name finds each
// of its columns among the row's names; over hundreds of rows of one statement that search is a
// good part of the read, so a loop keeps one of these beside it: the positions are found at the
// statement's first row and reused for its later rows (handed another statement, it finds them
// afresh).
class ColumnPositions {
 public:
  // The position in `st`'s rows of each of `names`, -1 where the rows lack it.
  const std::vector<int>& of(const db::Statement& st, std::span<const std::string_view> names);

 private:
  const void* stmt_ = nullptr;
  int column_count_ = -1;
  std::vector<int> at_;
};

// A column of the record's table that the record does not read, on purpose.
struct SkipColumn {
  std::string_view column;
};

// A check of the whole record after its fields are read; its refusal is the reader's.
template <class R>
struct Check {
  Status (*check)(const R&);
};

template <class R, class... F>
struct Decl {
  std::string_view name;
  RowSource rows = RowSource::none;
  std::string_view table;
  bool reads = true;
  bool as_list = false;
  std::tuple<F...> items;
};

struct Rows {
  RowSource source;
  std::string_view table;
  bool as_list = false;
};

template <class R, class M>
constexpr Field<R, M> field(M R::*member, std::string_view name, Input input) {
  Field<R, M> f;
  f.member = member;
  f.name = name;
  f.key = name;
  f.input = input;
  return f;
}

template <class R, class M, class D>
constexpr Field<R, M, D> defaulted(M R::*member, std::string_view name, D fallback) {
  Field<R, M, D> f;
  f.member = member;
  f.name = name;
  f.key = name;
  f.input = Input::defaulted;
  f.fallback = fallback;
  return f;
}

// A declaration's items as a tuple: a group's fields (VQ_GROUP) stand in its place.
template <class X>
constexpr std::tuple<X> item_list(X item) {
  return std::tuple<X>{item};
}
template <class... X>
constexpr std::tuple<X...> item_list(std::tuple<X...> group) {
  return group;
}
// A group's items, a group among them taken in place.
template <class... I>
constexpr auto group_items(I... items) {
  return std::tuple_cat(item_list(items)...);
}
template <class X>
inline constexpr bool is_group = false;
template <class... X>
inline constexpr bool is_group<std::tuple<X...>> = true;

template <class R, class... I>
constexpr auto decl(std::string_view name, Rows rows, bool reads, I... items) {
  // Most records take no group; theirs is built without the flattening, which costs compile time.
  if constexpr ((is_group<I> || ...)) {
    return std::apply(
        [&](auto... x) {
          return Decl<R, decltype(x)...>{name, rows.source, rows.table, reads, rows.as_list,
                                         std::tuple<decltype(x)...>{x...}};
        },
        std::tuple_cat(item_list(items)...));
  } else {
    return Decl<R, I...>{name, rows.source, rows.table, reads, rows.as_list, std::tuple<I...>{items...}};
  }
}

// The words a declaration is written in.
namespace words {
constexpr Rows table(std::string_view name) { return {RowSource::table, name}; }
inline constexpr Rows query_rows{RowSource::query, {}};
inline constexpr Rows by_position{RowSource::by_position, {}};
inline constexpr Rows no_rows{RowSource::none, {}};
inline constexpr Rows no_rows_as_list{RowSource::none, {}, true};
inline constexpr NotGiven empty{};
constexpr SkipColumn skip_column(std::string_view c) { return {c}; }
template <class R>
constexpr Check<R> check(Status (*fn)(const R&)) {
  return {fn};
}
}  // namespace words

// A kind and its words: the enumerators are numbered in the order of their words; a stored word
// that is none of them reads as `fallback`. With `any_case`, a stored word is lower-cased first
// (by Unicode's simple mapping of each character, so "PA\u0130D" reads as "paid").
template <class E, std::size_t N>
struct EnumDecl {
  std::string_view name;
  const std::array<std::string_view, N>* words;
  E fallback;
  bool any_case = false;
};

template <class T>
concept DeclaredRecord = requires { vq_record_decl(std::type_identity<T>{}); };
template <class T>
concept DeclaredEnum = requires { vq_enum_decl(std::type_identity<T>{}); };

}  // namespace record

// The row map of a declared record (defined by VQ_RECORD_DEFINE).
template <record::DeclaredRecord T>
Result<T> map_row(const db::Statement& st) {
  return vq_map_row(std::type_identity<T>{}, st);
}

}  // namespace velquorn::models

namespace velquorn::models::record {
struct RecordShape;
}

#define VQ_REQ(m) ::velquorn::models::record::field(&Self::m, #m, ::velquorn::models::record::Input::required)
#define VQ_OPT(m) ::velquorn::models::record::field(&Self::m, #m, ::velquorn::models::record::Input::optional)
#define VQ_OUT(m) ::velquorn::models::record::field(&Self::m, #m, ::velquorn::models::record::Input::none)
#define VQ_DEF(m, v) ::velquorn::models::record::defaulted(&Self::m, #m, v)

// The declaration is a template of one type, so that its body (a Field for every member, and the
// tuple of them) is instantiated only where the record is read or written. As a plain function its
// return type was deduced in every source that includes the record's header: most of the time a
// batch of sources spent on its headers alone.
#define VQ_RECORD_DECLARE_(Type, reads, rows, ...)                                              \
  template <class VqSelf>                                                                       \
    requires std::is_same_v<VqSelf, Type>                                                       \
  constexpr auto vq_record_decl(std::type_identity<VqSelf>) {                                   \
    /* a record made of one field group names none of its own members */                    \
    using Self [[maybe_unused]] = VqSelf;                                                       \
    using namespace ::velquorn::models::record::words;                                          \
    return ::velquorn::models::record::decl<VqSelf>(#Type, rows, reads, __VA_ARGS__);            \
  }                                                                                             \
  void to_json(::velquorn::json& j, const Type& value);                                         \
  void vq_write_json(::velquorn::JsonWriter& w, std::type_identity<Type>, const Type& value);  \
  ::velquorn::Result<Type> vq_map_row(std::type_identity<Type>, const ::velquorn::db::Statement&); \
  const ::velquorn::models::record::RecordShape& vq_record_shape(std::type_identity<Type>)

// A record read from the page and written back.
// `check_fields` holds a record the core built from an outside file to what its fields' types
// state (models/record_io.h's check_values), refused as the page's value would be.
#define VQ_RECORD(Type, rows, ...)                                   \
  VQ_RECORD_DECLARE_(Type, true, rows, __VA_ARGS__);                \
  ::velquorn::Status read_input(const ::velquorn::json& j, Type& out); \
  ::velquorn::Status check_fields(const Type& value);               \
  void from_json(const ::velquorn::json& j, Type& out)

// A record the page only receives.
#define VQ_REPLY(Type, rows, ...) VQ_RECORD_DECLARE_(Type, false, rows, __VA_ARGS__)

// Fields that several records hold with one meaning and one declaration: the struct `Group` holds
// them and is a base of each such record, whose declaration takes them in place by
// VQ_GROUP(Group). The JSON keys and columns are the fields' own, as if each record listed them.
#define VQ_FIELDS(Group, ...)                                   \
  template <class VqSelf>                                       \
    requires std::is_same_v<VqSelf, Group>                      \
  constexpr auto vq_field_group(std::type_identity<VqSelf>) {   \
    using Self = VqSelf;                                        \
    using namespace ::velquorn::models::record::words;          \
    return ::velquorn::models::record::group_items(__VA_ARGS__); \
  }
#define VQ_GROUP(Group) vq_field_group(std::type_identity<Group>{})

#define VQ_ENUM_DECLARE_(Type, words_array, fallback_value, any_case)                     \
  constexpr auto vq_enum_decl(std::type_identity<Type>) {                                 \
    return ::velquorn::models::record::EnumDecl<Type, std::tuple_size_v<std::remove_cvref_t<decltype(words_array)>>>{ \
        #Type, &words_array, fallback_value, any_case};                                   \
  }                                                                                       \
  void to_json(::velquorn::json& j, Type value);                                          \
  void vq_write_json(::velquorn::JsonWriter& w, std::type_identity<Type>, Type value);    \
  ::velquorn::Status read_input(const ::velquorn::json& j, Type& out);                    \
  void from_json(const ::velquorn::json& j, Type& out)

// A kind written as one of its words; read strictly from the page, leniently from a row (a
// stored word compared exactly).
#define VQ_ENUM(Type, words_array, fallback_value) \
  VQ_ENUM_DECLARE_(Type, words_array, fallback_value, false)
// The same, but a stored word is compared in any case of letters.
#define VQ_ENUM_ANY_CASE(Type, words_array, fallback_value) \
  VQ_ENUM_DECLARE_(Type, words_array, fallback_value, true)

namespace velquorn::models::record {

// A declared kind's word, and the kind a stored word names (its fall-back for any other text).
template <DeclaredEnum E>
constexpr std::string_view word(E kind) {
  return (*vq_enum_decl(std::type_identity<E>{}).words)[static_cast<std::size_t>(kind)];
}
// A check that the page's value is one of a kind's words exactly (`.then_check`), for a kind whose
// reader takes any text; defined in models/record_io.h.
template <DeclaredEnum E>
Status strict_word(const json& v);
template <DeclaredEnum E>
constexpr E from_word(std::string_view text) {
  constexpr auto d = vq_enum_decl(std::type_identity<E>{});
  for (std::size_t i = 0; i < d.words->size(); ++i)
    if ((*d.words)[i] == text) return static_cast<E>(i);
  return d.fallback;
}

// The kind a stored word names: compared exactly, or in any case of letters where the kind's
// declaration says so; any other word is the kind's fall-back.
template <DeclaredEnum E>
E stored_kind(std::string_view text) {
  if constexpr (vq_enum_decl(std::type_identity<E>{}).any_case)
    return from_word<E>(unicode::to_lower(text));
  else
    return from_word<E>(text);
}

}  // namespace velquorn::models::record

namespace velquorn::models {

// A declared kind's word.
template <record::DeclaredEnum E>
constexpr std::string_view as_str(E kind) {
  return record::word(kind);
}

}  // namespace velquorn::models
