#include "common/json_long_texts.h"

#include <optional>
#include <utility>
#include <vector>

#include "common/json_depth.h"
#include "common/text.h"

namespace velquorn {

namespace {

// A text this long (a whole file sent inside the call) is read apart from the rest of the body.
// The JSON library builds every text in a buffer of its own beside a copy of the bytes it came
// from, each grown by doubling, so a file of 8 MB in a call cost three or four times its size
// while the body was read.
constexpr std::size_t kLongText = std::size_t{64} << 10;

// A JSON text's value decoded, from `body` at its opening quote: where it ends (just past the
// closing quote), or npos when it does not end. `out`, when given, gets the value, or is left
// empty and `plain` false when the text holds anything the strict reader should judge itself (a
// \u escape, a control character, bytes that are not UTF-8).
std::size_t read_quoted_text(std::string_view body, std::size_t open, std::string* out, bool& plain) {
  plain = true;
  std::size_t i = open + 1;
  std::size_t run = i;  // the start of the bytes not yet copied into `out`
  const auto flush = [&](std::size_t end) {
    if (out && plain) out->append(body.data() + run, end - run);
  };
  for (; i < body.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(body[i]);
    if (c == '"') {
      flush(i);
      return i + 1;
    }
    if (c < 0x20) plain = false;
    if (c != '\\') continue;
    flush(i);
    if (++i == body.size()) return std::string_view::npos;
    const char* decoded = nullptr;
    switch (body[i]) {
      case '"': decoded = "\""; break;
      case '\\': decoded = "\\"; break;
      case '/': decoded = "/"; break;
      case 'b': decoded = "\b"; break;
      case 'f': decoded = "\f"; break;
      case 'n': decoded = "\n"; break;
      case 'r': decoded = "\r"; break;
      case 't': decoded = "\t"; break;
      default: plain = false;
    }
    if (out && plain) out->push_back(*decoded);
    run = i + 1;
  }
  return std::string_view::npos;
}

// The body with each long text value replaced by an empty text, and those values decoded in the
// order they come; nothing when the body holds none or is not laid out as JSON is (what is not is
// left to the strict reader, which words the refusal).
struct LongTexts {
  std::string rest;
  std::vector<std::pair<std::size_t, std::string>> texts;  // by the place among the text values
};
std::optional<LongTexts> set_long_texts_apart(std::string_view body) {
  if (body.size() < kLongText) return std::nullopt;
  LongTexts out;
  std::size_t value_index = 0;  // the text values before this one, in document order
  std::size_t copied = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '"') continue;
    bool plain = true;
    const std::size_t end = read_quoted_text(body, i, nullptr, plain);
    if (end == std::string_view::npos) return std::nullopt;
    const std::size_t next = body.find_first_not_of(" \t\r\n", end);
    const bool key = next != std::string_view::npos && body[next] == ':';
    if (!key) {
      if (plain && end - i > kLongText) {
        std::string text;
        text.reserve(end - i);
        read_quoted_text(body, i, &text, plain);
        if (plain && unicode::is_valid_utf8(text)) {
          out.rest.append(body.substr(copied, i - copied)).append("\"\"");
          copied = end;
          out.texts.emplace_back(value_index, std::move(text));
        }
      }
      ++value_index;
    }
    i = end - 1;
  }
  if (out.texts.empty()) return std::nullopt;
  out.rest.append(body.substr(copied));
  return out;
}

// Puts the long texts back in their places: the text values of the tree in document order (the
// objects keep their members in the order they came).
void put_long_texts_back(json& root, std::vector<std::pair<std::size_t, std::string>>& texts) {
  std::size_t index = 0, next = 0;
  std::vector<json*> pending{&root};
  while (!pending.empty() && next < texts.size()) {
    json* at = pending.back();
    pending.pop_back();
    if (at->is_string()) {
      if (index++ == texts[next].first) *at = std::move(texts[next++].second);
    } else if (at->is_structured()) {
      // Pushed last to first, so the first is taken first.
      if (at->is_object()) {
        auto& members = at->get_ref<json::object_t&>();
        for (auto it = members.rbegin(); it != members.rend(); ++it) pending.push_back(&it->second);
      } else {
        auto& items = at->get_ref<json::array_t&>();
        for (auto it = items.rbegin(); it != items.rend(); ++it) pending.push_back(&*it);
      }
    }
  }
}

}  // namespace

StrictJson parse_json_setting_long_texts_apart(std::string_view text, std::size_t max_depth) {
  if (auto apart = set_long_texts_apart(text)) {
    auto parsed = parse_json_nested_at_most(apart->rest, max_depth);
    if (parsed.value) {
      put_long_texts_back(*parsed.value, apart->texts);
      return parsed;
    }
    // Refused: read again whole, so the refusal names its place in the text as it came.
  }
  return parse_json_nested_at_most(text, max_depth);
}

}  // namespace velquorn
