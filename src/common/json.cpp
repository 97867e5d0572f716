#include "common/json.h"
#include "common/json_depth.h"

#include <fmt/format.h>

#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velquorn {

namespace {

// Builds the document while the library's SAX parser reads it. Not through the library's parser
// with a callback: each time an object or list closes, that one searches the enclosing list or
// object for a value the callback discarded, so a list of n objects (a tax table's brackets, a
// statement's lines) cost n² steps. Nor through its DOM builder: that one adds each key through
// the ordered map's own search for it, so an object of n keys cost n² steps (60,000 keys, under
// a megabyte, took seconds). The parser keeps its own nesting on the heap, and so does this
// builder: the open lists and objects are a stack of pointers into
// the value being built, each valid until its container closes (nothing is added to a container
// while one nested in it is open). A container past the depth limit or a repeated key stops the
// parse at once, before anything of it is built.
class StrictBuilder {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  explicit StrictBuilder(std::size_t max_depth) : max_depth_(max_depth) {}

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(number_integer_t v) { return put(v); }
  bool number_unsigned(number_unsigned_t v) { return put(v); }
  bool number_float(number_float_t v, const string_t&) { return put(v); }
  bool string(string_t& v) { return put(std::move(v)); }
  bool binary(binary_t& v) { return put(json::binary(std::move(v))); }  // never in JSON text
  bool start_object(std::size_t) { return open(json::object()); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& k) {
    Open& top = open_.back();
    if (!top.keys.insert(k).second) {
      repeated_ = std::move(k);
      return false;
    }
    // The key is new to this object, so it is appended as it is, without the ordered map's own
    // search for it (which would make an object of many keys quadratic).
    auto& members = top.value->get_ref<json::object_t&>();
    members.emplace_back(std::move(k), nullptr);
    top.pending = &members.back().second;
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const json::exception&) {
    error_at_ = position;
    return false;
  }

  json root;
  std::optional<std::string> repeated_;
  std::optional<std::size_t> error_at_;
  bool too_deep_ = false;

 private:
  struct Open {
    json* value;
    std::set<std::string> keys;  // an object's keys so far
    json* pending = nullptr;     // an object's member whose key was read last
  };

  json* place(json&& v) {
    if (open_.empty()) {
      root = std::move(v);
      return &root;
    }
    Open& top = open_.back();
    if (top.value->is_array()) {
      auto& items = top.value->get_ref<json::array_t&>();
      items.push_back(std::move(v));
      return &items.back();
    }
    *top.pending = std::move(v);
    return top.pending;
  }
  bool put(json&& v) {
    place(std::move(v));
    return true;
  }
  bool open(json&& container) {
    if (open_.size() >= max_depth_) {
      too_deep_ = true;
      return false;
    }
    json* at = place(std::move(container));
    open_.push_back(Open{at, {}, nullptr});
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  std::size_t max_depth_;
  std::vector<Open> open_;
};

// Why a text nested too deep is refused.
std::string too_deep_problem(std::size_t max_depth) {
  return "the text holds " + json_words::too_deep(max_depth);
}

}  // namespace

StrictJson parse_json_without_repeated_keys(std::string_view text) {
  return parse_json_nested_at_most(text, kMaxJsonDepth);
}

StrictJson parse_json_nested_at_most(std::string_view text, std::size_t max_depth) {
  StrictJson out;
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    out.problem = "the text is empty";
    return out;
  }
  StrictBuilder builder(max_depth);
  bool read = false;
  try {
    read = json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const std::exception&) {
    out.problem = "the text is not valid JSON";
    return out;
  }
  if (read) {
    out.value = std::move(builder.root);
  } else if (builder.too_deep_) {
    out.problem = too_deep_problem(max_depth);
  } else if (builder.repeated_) {
    out.repeated_key = true;
    out.problem =
        fmt::format("the text repeats the key {} in one object", json_words::quote(*builder.repeated_));
  } else if (builder.error_at_) {
    out.problem = fmt::format("the text is not valid JSON (at character {})", *builder.error_at_);
  } else {
    out.problem = "the text is not valid JSON";
  }
  return out;
}

bool refused_as_too_deep(const StrictJson& read, std::size_t max_depth) {
  return !read.value && read.problem == too_deep_problem(max_depth);
}

bool nested_deeper_than(const json& v, std::size_t max_depth) {
  if (!v.is_structured()) return false;
  std::vector<std::pair<const json*, std::size_t>> pending{{&v, 1}};
  while (!pending.empty()) {
    const auto [at, depth] = pending.back();
    pending.pop_back();
    if (depth > max_depth) return true;
    for (const auto& item : *at)
      if (item.is_structured()) pending.emplace_back(&item, depth + 1);
  }
  return false;
}

namespace json_words {

namespace {

// Cuts after `limit` characters without splitting a UTF-8 sequence.
std::string prefix(std::string_view text, std::size_t limit) {
  std::size_t chars = 0, i = 0;
  while (i < text.size() && chars < limit) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    ++chars;
  }
  if (i >= text.size()) return std::string(text);
  return std::string(text.substr(0, i)) + "\u2026";
}

std::string_view library_kind(std::string_view word) {
  if (word == "string") return "a string";
  if (word == "number") return "a number";
  if (word == "boolean") return "true or false";
  if (word == "array") return "a list";
  if (word == "object") return "an object";
  if (word == "null") return "null";
  if (word == "binary") return "bytes";
  return {};
}

}  // namespace

std::string quote(std::string_view text) {
  // Dumped as a JSON string so that quotes, controls and broken UTF-8 in it stay readable.
  const json s = prefix(text, kQuotedPrefix);
  return s.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case json::value_t::number_integer: return fmt::format("the number {}", v.get<std::int64_t>());
    case json::value_t::number_unsigned: return fmt::format("the number {}", v.get<std::uint64_t>());
    case json::value_t::number_float: return fmt::format("the number {}", v.get<double>());
    case json::value_t::string: return "the string " + quote(v.get_ref<const std::string&>());
    case json::value_t::array: return "a list";
    case json::value_t::object: return "an object";
    case json::value_t::binary: return "bytes";
    case json::value_t::discarded: break;
  }
  return "a value of another kind";
}

std::string expected_found(std::string_view expected, const json& v) {
  return fmt::format("expected {}, found {}", expected, describe(v));
}

std::string too_deep(std::size_t max_depth) {
  return fmt::format("lists or objects nested more than {} levels deep", max_depth);
}

std::string whole_number(std::int64_t lo, std::uint64_t hi) {
  if (lo == std::numeric_limits<std::int64_t>::min() &&
      hi >= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return "a whole number";
  return fmt::format("a whole number from {} to {}", lo, hi);
}

std::string from_library(std::string_view what) {
  if (what.starts_with("[json.exception.")) {
    if (const auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  // "type must be string, but is number"
  constexpr std::string_view must = "type must be ", but = ", but is ";
  if (what.starts_with(must)) {
    const auto at = what.find(but);
    if (at != std::string_view::npos) {
      const auto expected = library_kind(what.substr(must.size(), at - must.size()));
      const auto found = library_kind(what.substr(at + but.size()));
      if (!expected.empty() && !found.empty())
        return fmt::format("expected {}, found {}", expected, found);
    }
  }
  if (what.starts_with("parse error")) return "the text is not valid JSON";
  return std::string(what.substr(0, 200));
}

}  // namespace json_words

}  // namespace velquorn

VELQUORN_JSON_LIBRARY_INSTANCES(template)
