#include "common/text.h"
#include "common/text_case.h"
#include "common/text_cut.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace velquorn::unicode {

Utf8Char decode_utf8_at(std::string_view text, std::size_t at) noexcept {
  // ICU's macro works with the caller's index type, so texts beyond 2 GiB decode as well.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t length = text.size();
  std::size_t i = at;
  UChar32 c;
  U8_NEXT(bytes, i, length, c);
  if (c < 0) {
    const bool truncated = i == length && U8_IS_LEAD(bytes[at]);
    return Utf8Char{kReplacementCharacter, i - at, false, truncated};
  }
  return Utf8Char{static_cast<char32_t>(c), i - at, true, false};
}

namespace {

// An ASCII byte is a whole character in UTF-8, never part of another's sequence.
bool is_ascii(char ch) noexcept { return static_cast<unsigned char>(ch) < 0x80; }

// The ASCII characters with the White_Space property: tab to carriage return, and space.
bool is_ascii_space(char ch) noexcept { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

// Where the first byte at or after `at` that is not ASCII stands (the text's size if none). Eight
// bytes are looked at a time: most texts are ASCII, and a command checks every text it is sent,
// up to a megabyte of it.
std::size_t ascii_run_end(std::string_view text, std::size_t at) noexcept {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  while (text.size() - at >= sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    if (word & kHighBits) break;
    at += sizeof word;
  }
  while (at < text.size() && is_ascii(text[at])) ++at;
  return at;
}

}  // namespace

bool is_valid_utf8(std::string_view text) noexcept {
  for (std::size_t i = ascii_run_end(text, 0); i < text.size(); i = ascii_run_end(text, i)) {
    const Utf8Char c = decode_utf8_at(text, i);
    if (!c.well_formed) return false;
    i += c.size;
  }
  return true;
}

std::string repair_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8_at(text, i);
    if (c.well_formed)
      out.append(text.substr(i, c.size));
    else
      append_utf8(out, kReplacementCharacter);
    i += c.size;
  }
  return out;
}

void append_utf8(std::string& out, char32_t code_point) {
  char buffer[U8_MAX_LENGTH];
  std::size_t n = 0;
  U8_APPEND_UNSAFE(buffer, n, static_cast<UChar32>(code_point));
  out.append(buffer, n);
}

std::size_t code_point_count(std::string_view text) noexcept {
  std::size_t n = 0;
  for (const char ch : text)
    if (!U8_IS_TRAIL(static_cast<std::uint8_t>(ch))) ++n;
  return n;
}

bool is_white_space(char32_t code_point) noexcept {
  return u_isUWhiteSpace(static_cast<UChar32>(code_point));
}

std::string_view trim_white_space(std::string_view text) noexcept {
  const auto is_space = [](const Utf8Char& c) { return c.well_formed && is_white_space(c.code_point); };
  std::size_t begin = 0;
  while (begin < text.size()) {
    if (is_ascii(text[begin])) {
      if (!is_ascii_space(text[begin])) break;
      ++begin;
      continue;
    }
    const Utf8Char c = decode_utf8_at(text, begin);
    if (!is_space(c)) break;
    begin += c.size;
  }
  // Trailing ASCII white space is read from the end: each such byte is a character of its own.
  // Where an ASCII character that is not white space is then last, the text ends with it.
  std::size_t tail = text.size();
  while (tail > begin && is_ascii_space(text[tail - 1])) --tail;
  if (tail > begin && is_ascii(text[tail - 1])) return text.substr(begin, tail - begin);
  // Otherwise the end is found walking forward, where decoding is unambiguous: it is where the
  // last character that is not white space ends.
  std::size_t end = begin;
  for (std::size_t i = begin; i < text.size();) {
    if (is_ascii(text[i])) {
      if (!is_ascii_space(text[i])) end = i + 1;
      ++i;
      continue;
    }
    const Utf8Char c = decode_utf8_at(text, i);
    i += c.size;
    if (!is_space(c)) end = i;
  }
  return text.substr(begin, end - begin);
}

char32_t to_lower(char32_t code_point) noexcept {
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(code_point)));
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // Most text is plain ASCII, whose lower case needs no table: a long register's sort and
    // search lower every line's words.
    if (const auto b = static_cast<unsigned char>(text[i]); b < 0x80) {
      out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
      ++i;
      continue;
    }
    const Utf8Char c = decode_utf8_at(text, i);
    if (c.well_formed)
      append_utf8(out, to_lower(c.code_point));
    else
      out.append(text.substr(i, c.size));
    i += c.size;
  }
  return out;
}

namespace {

// The root locale's mappings: no language-specific rules (no Turkish dotless i).
std::string full_case(char32_t code_point, bool upper) {
  icu::UnicodeString one(static_cast<UChar32>(code_point));
  if (upper) one.toUpper(icu::Locale::getRoot());
  else one.toLower(icu::Locale::getRoot());
  std::string out;
  one.toUTF8String(out);
  return out;
}

}  // namespace

std::string full_upper(char32_t code_point) { return full_case(code_point, true); }
std::string full_lower(char32_t code_point) { return full_case(code_point, false); }

namespace {

std::string full_case(std::string_view text, bool upper) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    // The root locale maps ASCII within itself, and only its letters: no table is asked for it
    // (a header or code is mostly ASCII, and each character asked costs an ICU string).
    if (is_ascii(text[at])) {
      const char ch = text[at++];
      const bool changes = upper ? ch >= 'a' && ch <= 'z' : ch >= 'A' && ch <= 'Z';
      out += changes ? static_cast<char>(ch ^ 0x20) : ch;
      continue;
    }
    const Utf8Char c = decode_utf8_at(text, at);
    if (c.well_formed) out += full_case(c.code_point, upper);
    else out.append(text.substr(at, c.size));
    at += c.size;
  }
  return out;
}

}  // namespace

std::string full_upper(std::string_view text) { return full_case(text, true); }
std::string full_lower(std::string_view text) { return full_case(text, false); }

std::string first_characters(std::string_view text, std::size_t most) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < most; ++count) at += decode_utf8_at(text, at).size;
  return std::string(text.substr(0, at));
}

std::string echoed(std::string_view text) {
  std::string shown = first_characters(text, kEchoedCharacters);
  const bool cut = shown.size() < text.size();
  shown = repair_utf8(shown);
  if (cut) shown += "…";
  return shown;
}

std::string bounded_refusal(std::string text) {
  // Fewer bytes than the bound cannot hold more characters than it: the common case is one test.
  if (text.size() <= kMostRefusalCharacters) return text;
  std::string kept = first_characters(text, kMostRefusalCharacters);
  if (kept.size() == text.size()) return text;
  kept = first_characters(kept, kMostRefusalCharacters - 1);
  kept += "…";
  return kept;
}

std::string clip_for_message(std::string_view text, std::size_t most) {
  if (text.size() <= most) return std::string(text);
  std::size_t cut = most;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters
  return std::string(text.substr(0, cut)) + "…";
}

std::string plain_number(double value) {
  std::string s = fmt::format("{}", value);
  if (s.find_first_of("eE") == std::string::npos) return s;
  s = fmt::format("{:.10f}", value);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace velquorn::unicode
