#include "common/json_writer.h"

#include <charconv>
#include <cmath>

namespace velquorn {

namespace {

// What broken UTF-8 becomes: U+FFFD, as the serializer's `replace` writes it.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr char kHex[] = "0123456789abcdef";

// The escape of an ASCII byte the serializer does not copy as it is.
void escape(std::string& out, unsigned char b) {
  switch (b) {
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    default: {
      const char u[] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]};
      out.append(u, sizeof u);
    }
  }
}

// A byte copied as it is: printable ASCII but the quote and the backslash (DEL too, as the
// serializer leaves it when it is not asked for ASCII only), and where broken UTF-8 is kept, every
// byte past ASCII.
template <BrokenUtf8 Broken>
bool copied_as_is(unsigned char b) {
  if constexpr (Broken == BrokenUtf8::kept) return b >= 0x20 && b != '"' && b != '\\';
  else return b >= 0x20 && b < 0x80 && b != '"' && b != '\\';
}

// The serializer's rules for a text (compact, not ASCII only, broken UTF-8 replaced): a
// well-formed character is copied, and a sequence that breaks off becomes one U+FFFD, the byte
// that broke it read again as the start of what follows (a byte that starts nothing becomes one
// on its own, and so does a sequence cut by the text's end). Well-formed means the shortest form,
// no surrogate halves and nothing past U+10FFFF, which is what the lead byte's table says below.
// With broken UTF-8 kept, only the ASCII escapes are made.
template <BrokenUtf8 Broken>
void escaped_body(std::string& out, std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = i;
    while (run < n && copied_as_is<Broken>(p[run])) ++run;
    out.append(s.data() + i, run - i);
    i = run;
    if (i == n) break;
    const unsigned char b = p[i];
    if (Broken == BrokenUtf8::kept || b < 0x80) {
      escape(out, b);
      ++i;
      continue;
    }
    // The bytes that follow the lead, and the range of the first of them.
    std::size_t follow = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) follow = 1;
    else if (b == 0xE0) follow = 2, lo = 0xA0;
    else if (b == 0xED) follow = 2, hi = 0x9F;
    else if (b >= 0xE1 && b <= 0xEF) follow = 2;
    else if (b == 0xF0) follow = 3, lo = 0x90;
    else if (b == 0xF4) follow = 3, hi = 0x8F;
    else if (b >= 0xF1 && b <= 0xF3) follow = 3;
    if (follow == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t k = 1;
    for (; k <= follow && i + k < n; ++k) {
      const unsigned char c = p[i + k];
      if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) break;
    }
    if (k > follow) {
      out.append(s.data() + i, k);
    } else {
      out += kReplacement;
    }
    i += k;
  }
}

}  // namespace

void append_json_text_body(std::string& out, std::string_view text, BrokenUtf8 broken) {
  if (broken == BrokenUtf8::kept) escaped_body<BrokenUtf8::kept>(out, text);
  else escaped_body<BrokenUtf8::replaced>(out, text);
}

KeyTexts::KeyTexts(std::span<const std::string_view> keys) {
  at_.reserve(keys.size() + 1);
  for (const std::string_view k : keys) {
    at_.push_back(text_.size());
    text_ += '"';
    escaped_body<BrokenUtf8::replaced>(text_, k);
    text_ += "\":";
  }
  at_.push_back(text_.size());
}

void JsonWriter::write_string(std::string_view s) {
  out_.reserve(out_.size() + s.size() + 2);
  out_ += '"';
  escaped_body<BrokenUtf8::replaced>(out_, s);
  out_ += '"';
}

void JsonWriter::write_integer(std::int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void JsonWriter::write_unsigned(std::uint64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

// The serializer's own conversion (the shortest text that reads back as the same number, "1.0"
// for a whole one, an exponent past 1e15 or below 1e-4), and null for what JSON cannot hold.
void JsonWriter::write_double(double v) {
  if (!std::isfinite(v)) {
    out_ += "null";
    return;
  }
  char buf[64];
  char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, end);
}

void JsonWriter::dump(const json& j) {
  if (!serializer_)
    serializer_.emplace(nlohmann::detail::output_adapter<char, std::string>(out_), ' ',
                        json::error_handler_t::replace);
  serializer_->dump(j, false, false, 0);
}

void write_text_with(std::string& out, void (*write)(JsonWriter&, const void*), const void* value) {
  JsonWriter w(out);
  write(w, value);
}

JsonText json_text_with(void (*write)(JsonWriter&, const void*), const void* value) {
  JsonText out;
  write_text_with(out.text, write, value);
  return out;
}

}  // namespace velquorn
