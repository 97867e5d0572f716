#pragma once
// The command table: every command the page can call, with its contract (the area of the books
// it belongs to and what it does to the company file), its kind (run at once on the calling
// thread, or on the worker pool) and its typed parameters. Arguments are decoded by key here,
// once, so command modules never parse a payload by hand.
//
// A command module exposes `void register_<family>_commands(CommandTable&)` and adds its entries:
//
//   table.add("get_customer", {Area::sales, Effect::read}, CommandKind::Async, &get_customer,
//             state<db::Database>("db"), arg<std::int64_t>("id"));
//
// where get_customer is `Result<Customer> get_customer(db::Database&, std::int64_t)`. The reply is
// the value written as JSON (a Result<void> answers null) or the error's text form.
//
// The contract is the one statement of what a command does: the lock gate, the review-only rule
// of an accountant's copy, a host's rights and the page's routing read it from the table, and
// the page's list of command names is generated from it (scripts/write_command_module.cpp).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "app/command_calls.h"
#include "common/area.h"
#include "common/command_contract.h"
#include "common/date.h"
#include "common/long_text.h"
#include "common/error.h"
#include "common/field_words.h"
#include "common/json.h"
#include "common/json_writer.h"
#include "common/text.h"
#include "common/text_limits.h"
#include "models/ts_types.h"

namespace velquorn::app {

// Parameter descriptors.
template <class T>
struct StateParam {
  std::string_view name;
};
template <class T>
struct ArgParam {
  std::string_view key;
};
template <class T>
struct OptParam {
  std::string_view key;
};
// An argument that may be left out, and then is its type's default (an empty filter); given, it
// is read like any other.
template <class T>
struct DefaultParam {
  std::string_view key;
};
struct WindowParam {};
// A facility of the running program (the desktop platform) that is not one of the page's named
// states: found among the shared objects by its type.
template <class T>
struct FacilityParam {
  std::string_view label;  // for the message when the program has none
};

template <class T>
constexpr StateParam<T> state(std::string_view name) {
  return {name};
}
template <class T>
constexpr ArgParam<T> arg(std::string_view key) {
  return {key};
}
template <class T>
constexpr OptParam<T> opt(std::string_view key) {
  return {key};
}
template <class T>
constexpr DefaultParam<T> dflt(std::string_view key) {
  return {key};
}
constexpr WindowParam window() { return {}; }
template <class T>
constexpr FacilityParam<T> facility(std::string_view label) {
  return {label};
}

namespace detail {

template <class P>
struct Resolved;
template <class T>
struct Resolved<StateParam<T>> {
  using type = std::shared_ptr<T>;
};
template <class T>
struct Resolved<ArgParam<T>> {
  using type = T;
};
template <class T>
struct Resolved<OptParam<T>> {
  using type = std::optional<T>;
};
template <class T>
struct Resolved<DefaultParam<T>> {
  using type = T;
};
template <>
struct Resolved<WindowParam> {
  using type = platform::Window*;
};
template <class T>
struct Resolved<FacilityParam<T>> {
  using type = std::shared_ptr<T>;
};

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);
std::string state_not_managed(std::string_view field, std::string_view command);

// Finds the value under `key`, or says why not. Null means "absent" to optional arguments.
const json* find_key(const CommandCall& call, std::string_view command, std::string_view key,
                     std::string& error, bool required);

template <class T>
bool resolve(const StateParam<T>& p, const CommandCall&, const StateRegistry& reg,
             std::string_view command, std::optional<std::shared_ptr<T>>& out, std::string& error) {
  auto obj = reg.find<T>();
  if (!obj) {
    error = state_not_managed(p.name, command);
    return false;
  }
  out = std::move(obj);
  return true;
}

// The JSON library converts numbers and booleans into one another without a word; an argument
// of the wrong type must be refused instead, so whole numbers, amounts, flags and texts (and
// lists of numbers) are read strictly. Everything else goes through the type's own from_json.
// The refusals are worded by common/json's json_words, as the records' are.
bool read_whole(const json& v, std::int64_t lo, std::uint64_t hi, std::string& reason,
                std::int64_t& as_signed, std::uint64_t& as_unsigned);

template <class T>
struct is_number_list : std::false_type {};
template <class T, class A>
struct is_number_list<std::vector<T, A>> : std::is_arithmetic<T> {};

template <class T>
bool read_strict(const json& v, T& out, std::string& reason) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) {
      reason = json_words::expected_found("true or false", v);
      return false;
    }
    out = v.template get<bool>();
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    std::int64_t s = 0;
    std::uint64_t u = 0;
    if (!read_whole(v, static_cast<std::int64_t>(std::numeric_limits<T>::min()),
                    static_cast<std::uint64_t>(std::numeric_limits<T>::max()), reason, s, u))
      return false;
    out = v.is_number_unsigned() ? static_cast<T>(u) : static_cast<T>(s);
    return true;
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!v.is_number()) {
      reason = json_words::expected_found("a number", v);
      return false;
    }
    out = v.template get<T>();
    return true;
  } else if constexpr (is_number_list<T>::value) {
    if (!v.is_array()) {
      reason = json_words::expected_found("a list", v);
      return false;
    }
    T items;
    items.reserve(v.size());
    for (const auto& item : v) {
      typename T::value_type x{};
      if (!read_strict(item, x, reason)) return false;
      items.push_back(x);
    }
    out = std::move(items);
    return true;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Date> ||
                       std::is_same_v<T, LongText>) {
    if (!v.is_string()) {
      reason = json_words::expected_found("a string", v);
      return false;
    }
    // Broken UTF-8 is refused here rather than by the JSON writer of the audit log or the reply,
    // after it was stored. The page's JSON cannot carry it; a caller building values can.
    if (!unicode::is_valid_utf8(v.get_ref<const std::string&>())) {
      reason = json_words::expected_found("a string of valid UTF-8", v);
      return false;
    }
    out = v.template get<std::string>();
    return true;
  } else {
    try {
      out = v.template get<T>();
      return true;
    } catch (const std::exception& e) {
      reason = json_words::from_library(e.what());
      return false;
    }
  }
}

// What a text or a date argument must also be, beyond its JSON kind: a text within its key's
// bound (text_limits::bound_by_key), a date one the strict parser takes. Refused in the
// argument's own words, so the host's callers, who see the reason without its frame, read which.
bool text_within_bound(std::string_view key, const std::string& text, std::string& reason);
bool date_as_given(std::string_view key, const std::string& text, std::string& reason);

template <class T>
bool decode(const json& v, std::string_view key, std::string_view command, T& out,
            std::string& error) {
  std::string reason;
  bool read = read_strict(v, out, reason);
  if constexpr (std::is_same_v<T, std::string>)
    if (read) read = text_within_bound(key, out, reason);
  if constexpr (std::is_same_v<T, Date>)
    if (read) read = date_as_given(key, out, reason);
  if (read) return true;
  error = invalid_args(key, command, reason);
  return false;
}

// An optional date the page left empty ("", as a cleared date input gives, or only white space)
// is no date.
inline bool empty_date(const json& v) {
  return v.is_string() && field_words::is_no_date(v.get_ref<const std::string&>());
}

// An argument that is a whole file (its text, or its bytes as base64) is taken out of a payload
// whose owner allows it (CommandCall::files_taken): the text moved into the argument, and the text
// of a type that decodes its value from it and says so (file_bytes::FileBytes) emptied once read.
template <class T>
concept EmptiesItsText = requires { typename T::payload_text_emptied_once_read; };

template <class T>
bool read_arg(const CommandCall& call, const json& v, std::string_view key, std::string_view command, T& out,
              std::string& error) {
  // The owner of a call that allows this made it, and its payload, as objects of its own to change.
  if constexpr (std::is_same_v<T, LongText>) {
    // What is not a text of valid UTF-8 is refused in decode's words.
    if (!call.files_taken || !v.is_string() || !unicode::is_valid_utf8(v.get_ref<const std::string&>()))
      return decode(v, key, command, out, error);
    json& taken = const_cast<json&>(v);
    out = LongText(std::move(taken.get_ref<std::string&>()));
    taken = std::string();
    return true;
  } else if constexpr (EmptiesItsText<T>) {
    if (!decode(v, key, command, out, error)) return false;
    if (call.files_taken) const_cast<json&>(v) = std::string();
    return true;
  } else {
    return decode(v, key, command, out, error);
  }
}

template <class T>
bool resolve(const ArgParam<T>& p, const CommandCall& call, const StateRegistry&,
             std::string_view command, std::optional<T>& out, std::string& error) {
  const json* v = find_key(call, command, p.key, error, true);
  if (!v) return false;
  T value{};
  if (!read_arg(call, *v, p.key, command, value, error)) return false;
  out = std::move(value);
  return true;
}

template <class T>
bool resolve(const OptParam<T>& p, const CommandCall& call, const StateRegistry&,
             std::string_view command, std::optional<std::optional<T>>& out, std::string& error) {
  const json* v = find_key(call, command, p.key, error, false);
  if (!error.empty()) return false;
  bool none = !v || v->is_null();
  if constexpr (std::is_same_v<T, Date>) none = none || empty_date(*v);
  if (none) {
    out.emplace(std::nullopt);
    return true;
  }
  T value{};
  if (!read_arg(call, *v, p.key, command, value, error)) return false;
  out.emplace(std::move(value));
  return true;
}

template <class T>
bool resolve(const DefaultParam<T>& p, const CommandCall& call, const StateRegistry&,
             std::string_view command, std::optional<T>& out, std::string& error) {
  const json* v = find_key(call, command, p.key, error, false);
  if (!error.empty()) return false;
  T value{};
  if (v && !read_arg(call, *v, p.key, command, value, error)) return false;
  out = std::move(value);
  return true;
}

template <class T>
bool resolve(const FacilityParam<T>& p, const CommandCall&, const StateRegistry& reg,
             std::string_view command, std::optional<std::shared_ptr<T>>& out, std::string& error) {
  auto obj = reg.find<T>();
  if (!obj) {
    error = state_not_managed(p.label, command);
    return false;
  }
  out = std::move(obj);
  return true;
}

inline bool resolve(const WindowParam&, const CommandCall& call, const StateRegistry&,
                    std::string_view, std::optional<platform::Window*>& out, std::string&) {
  out = call.window;
  return true;
}

template <class T>
decltype(auto) unwrap(std::optional<std::shared_ptr<T>>& v) {
  return **v;
}
template <class T>
T&& unwrap(std::optional<T>& v) {
  return std::move(*v);
}

template <class T>
struct is_result : std::false_type {};
// A reply that is one of several declared shapes, as the arguments ask.
template <class T>
struct is_variant : std::false_type {};
template <class... T>
struct is_variant<std::variant<T...>> : std::true_type {};
template <class T>
struct is_result<std::expected<T, AppError>> : std::true_type {};

CommandReply reject(std::string text);
CommandReply refuse(const AppError& error);
CommandReply answer_json(const json& value);
CommandReply answer_json(json&& value);
// Whether the thread's caller keeps values (`KeepReplyValues`). Otherwise a value is written
// straight to its text (common/json_writer.h), the same bytes its tree would dump to.
bool keeping_reply_values();

// A command's value: written straight to its text (the same bytes its tree would dump to), or,
// for a caller that keeps values, handed over as a tree, but for the values always written by
// parts (long lists).
template <class V>
CommandReply answer_value(V&& value) {
  try {
    if constexpr (!json_writer_detail::WrittenByParts<std::decay_t<V>>)
      if (keeping_reply_values()) return answer_json(json(std::forward<V>(value)));
    return CommandReply{true, json_text_of(value).text};
  } catch (const std::exception& e) {
    return reject(json_words::from_library(e.what()));
  }
}

template <class R>
CommandReply answer(R&& result) {
  if constexpr (is_result<std::decay_t<R>>::value) {
    if (!result) return refuse(result.error());
    if constexpr (std::is_void_v<typename std::decay_t<R>::value_type>) {
      return answer_json(nullptr);
    } else if constexpr (std::is_base_of_v<JsonText, typename std::decay_t<R>::value_type>) {
      return CommandReply{true, std::move(result->text)};
    } else if constexpr (is_variant<typename std::decay_t<R>::value_type>::value) {
      return std::visit([](auto&& one) { return answer_value(std::move(one)); }, std::move(*result));
    } else {
      return answer_value(std::move(*result));
    }
  } else {
    return answer_value(std::forward<R>(result));
  }
}

}  // namespace detail

namespace detail {
template <class T>
struct unoptional {
  using type = T;
};
template <class T>
struct unoptional<std::optional<T>> {
  using type = T;
};

template <class T>
ArgSpec describe_arg(std::string_view key, bool required) {
  using U = typename unoptional<T>::type;
  ArgSpec a{key, required, ArgShape::Record, nullptr};
  a.type = &models::ts::type_fn<U>;
  if constexpr (std::is_same_v<U, bool>) {
    a.shape = ArgShape::Flag;
  } else if constexpr (std::is_integral_v<U>) {
    a.shape = ArgShape::Whole;
  } else if constexpr (std::is_floating_point_v<U>) {
    a.shape = ArgShape::Number;
  } else if constexpr (std::is_same_v<U, std::string>) {
    a.shape = ArgShape::Text;
    a.max_chars = text_limits::bound_by_key(key);
  } else if constexpr (std::is_same_v<U, Date>) {
    a.shape = ArgShape::Text;
    a.date = true;
  } else if constexpr (std::is_same_v<U, LongText>) {
    a.shape = ArgShape::Text;
  } else if constexpr (is_number_list<U>::value) {
    a.shape = ArgShape::List;
  } else {
    if constexpr (models::record::DeclaredRecord<U>) a.record = &models::record::shape_of<U>;
    if constexpr (std::is_default_constructible_v<U> &&
                  requires(const U& u, json& j) { to_json(j, u); }) {
      try {
        json j;
        to_json(j, U{});
        if (j.is_object()) a.sample = std::move(j);
      } catch (const std::exception&) {
      }
    }
  }
  return a;
}
}  // namespace detail

namespace detail {

// One parameter's value while a call runs lives in a slot: an std::optional of the resolved type,
// made empty, filled by `resolve`, destroyed after the call. What a slot needs is shared by every
// command with a parameter of that kind. A descriptor is kept as its one text (a key, a state's
// name, a facility's label; none for the window) and made again from it when the slot is filled,
// so a command keeps its descriptors in a plain array rather than a tuple of their types.
struct SlotOps {
  std::size_t size;
  std::size_t align;
  std::string_view (*text)(const void* param);
  void (*make)(void* slot);
  bool (*fill)(std::string_view text, const CommandCall&, const StateRegistry&,
               std::string_view command, void* slot, std::string& error);
  void (*destroy)(void* slot);
};

template <class P>
using Slot = std::optional<typename Resolved<P>::type>;

template <class T>
constexpr std::string_view param_text(const StateParam<T>& p) { return p.name; }
template <class T>
constexpr std::string_view param_text(const ArgParam<T>& p) { return p.key; }
template <class T>
constexpr std::string_view param_text(const OptParam<T>& p) { return p.key; }
template <class T>
constexpr std::string_view param_text(const DefaultParam<T>& p) { return p.key; }
template <class T>
constexpr std::string_view param_text(const FacilityParam<T>& p) { return p.label; }
constexpr std::string_view param_text(const WindowParam&) { return {}; }

template <class P>
std::string_view text_of(const void* param) {
  return param_text(*static_cast<const P*>(param));
}
template <class P>
void make_slot(void* slot) {
  static_assert(alignof(Slot<P>) <= alignof(std::max_align_t), "slots are laid out for std::max_align_t at most");
  ::new (slot) Slot<P>();
}
template <class P>
bool fill_slot(std::string_view text, const CommandCall& call, const StateRegistry& reg,
               std::string_view command, void* slot, std::string& error) {
  P param{};
  if constexpr (!std::is_empty_v<P>) param = P{text};
  return resolve(param, call, reg, command, *static_cast<Slot<P>*>(slot), error);
}
template <class P>
void destroy_slot(void* slot) {
  static_cast<Slot<P>*>(slot)->~Slot<P>();
}
template <class P>
inline constexpr SlotOps slot_ops{sizeof(Slot<P>), alignof(Slot<P>), &text_of<P>, &make_slot<P>,
                                  &fill_slot<P>, &destroy_slot<P>};

// Whether an accountant's copy refuses the command once its arguments are read, by its copy rule.
bool refused_in_a_copy(const Contract& contract);

// The most parameters a command declares.
inline constexpr std::size_t kMostParams = 16;

// What the shared runner reads of a registered command, filled in by the table out of line; the
// command's own type adds only its function, and `invoke` (the one function of the command's own)
// calls it with the filled slots.
struct BoundHead {
  std::string_view name;
  bool books_must_be_writable = false;
  std::span<const SlotOps* const> ops;
  std::array<std::string_view, kMostParams> texts{};  // one a parameter, in order
  CommandReply (*invoke)(BoundHead& head, void* const* slots) = nullptr;
};

// Makes a slot for each parameter, fills them in turn and, when all are read (and, for a command
// `refused_in_a_copy`, the open books are not an accountant's copy), hands them to the command's
// `invoke`; otherwise answers with the first refusal. The slots are destroyed either way, also
// when the command throws. `bound` is the command's BoundHead.
CommandReply run_bound_command(void* bound, const CommandCall& call, const StateRegistry& reg);

// A registered command: its function. The positions of the parameters are a parameter of the
// type, so that `invoke` expands them itself.
template <class F, class Positions, class... P>
struct BoundCommandOf;
template <class F, std::size_t... I, class... P>
struct BoundCommandOf<F, std::index_sequence<I...>, P...> : BoundHead {
  F f;

  // The value is answered in a statement of its own: the parameters the command took by value
  // (a whole file's text among them) end with the call, not held beside the reply's text.
  static CommandReply invoke(BoundHead& head, void* const* slots) {
    auto& self = static_cast<BoundCommandOf&>(head);
    if constexpr (std::is_member_pointer_v<F>) {
      decltype(auto) value = std::invoke(self.f, unwrap(*static_cast<Slot<P>*>(slots[I]))...);
      return answer(std::forward<decltype(value)>(value));
    } else {
      decltype(auto) value = self.f(unwrap(*static_cast<Slot<P>*>(slots[I]))...);
      return answer(std::forward<decltype(value)>(value));
    }
  }
};
template <class F, class... P>
using BoundCommand = BoundCommandOf<F, std::index_sequence_for<P...>, P...>;

// The page's type of what a command returning R answers.
template <class R>
std::string reply_type(models::ts::Catalogue& c, bool) {
  using V = std::remove_cvref_t<R>;
  if constexpr (is_result<V>::value) {
    return reply_type<typename V::value_type>(c, false);
  } else if constexpr (std::is_void_v<V>) {
    return "null";
  } else if constexpr (requires { typename V::shape; } && std::is_base_of_v<JsonText, V>) {
    return reply_type<typename V::shape>(c, false);
  } else if constexpr (is_variant<V>::value) {
    return [&]<class... T>(std::type_identity<std::variant<T...>>) {
      std::string joined;
      ((joined += (joined.empty() ? "" : " | ") + reply_type<T>(c, false)), ...);
      return joined;
    }(std::type_identity<V>{});
  } else if constexpr (std::is_same_v<V, JsonStringText> || requires { V::travels_as_text; }) {
    return "string";
  } else if constexpr (std::is_same_v<V, JsonText> || std::is_same_v<V, json>) {
    return "JsonValue";
  } else {
    return models::ts::type_of<V>(c, false);
  }
}

// What kind of parameter a descriptor is.
template <class P>
struct is_facility : std::false_type {};
template <class T>
struct is_facility<FacilityParam<T>> : std::true_type {};
// An argument read from the payload: its type, whether it must be there and whether, left out,
// it is its type's default.
template <class P>
struct is_arg : std::false_type {};
template <class T>
struct is_arg<ArgParam<T>> : std::true_type {
  using type = T;
  static constexpr bool required = true, defaulted = false;
};
template <class T>
struct is_arg<OptParam<T>> : std::true_type {
  using type = T;
  static constexpr bool required = false, defaulted = false;
};
template <class T>
struct is_arg<DefaultParam<T>> : std::true_type {
  using type = T;
  static constexpr bool required = false, defaulted = true;
};

// `bound` is the command's BoundHead, as the table holds it.
template <class B>
void delete_bound(void* bound) {
  delete static_cast<B*>(static_cast<BoundHead*>(bound));
}

}  // namespace detail

template <class F, class... P>
void CommandTable::add(std::string_view name, const Contract& contract, CommandKind kind, F f,
                       const P&... params) {
  using Bound = detail::BoundCommand<F, P...>;
  using Reply = decltype(std::invoke(std::declval<F&>(),
                                     detail::unwrap(std::declval<detail::Slot<P>&>())...));
  // What each parameter declares is noted by a function of its descriptor's type, shared by
  // every command with such a parameter. Everything else, down to the ownership of the bound
  // command, is done out of line: this body is compiled once per command, so each line here
  // is paid some five hundred times.
  static_assert(sizeof...(P) <= detail::kMostParams, "a command declares at most kMostParams parameters");
  static constexpr std::array<NoteParam, sizeof...(P)> notes{&note_param<P>...};
  static constexpr std::array<const detail::SlotOps*, sizeof...(P)> ops{&detail::slot_ops<P>...};
  const std::array<const void*, sizeof...(P)> param_at{&params...};
  add_entry(name, contract, kind, notes, ops, param_at, new Bound{{}, std::move(f)}, &Bound::invoke,
            &detail::delete_bound<Bound>, &detail::reply_type<Reply>);
}

template <class P>
void CommandTable::note_param(CommandEntry& e, const void* param) {
  [[maybe_unused]] const P& p = *static_cast<const P*>(param);
  if constexpr (std::is_same_v<P, WindowParam>) {
    e.needs_platform = true;
  } else if constexpr (detail::is_facility<P>::value) {
    e.needs_platform = true;
  } else if constexpr (detail::is_arg<P>::value) {
    using A = detail::is_arg<P>;
    e.args.push_back(detail::describe_arg<typename A::type>(p.key, A::required));
    e.args.back().defaulted = A::defaulted;
  } else {
    e.states.push_back(p.name);
  }
}

}  // namespace velquorn::app
