#pragma once
// UTF-8 text, character by character: decoding, repair, white space and lower-casing, on ICU's
// character properties. Every function takes any bytes; ill-formed UTF-8 never stops them.
// (The namespace is `unicode`: `text` already names the row readers' text column read.)
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velquorn::unicode {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// One character read from UTF-8.
struct Utf8Char {
  char32_t code_point = 0;   // U+FFFD for an ill-formed sequence
  std::size_t size = 0;      // bytes read, at least 1
  bool well_formed = false;
  // Ill-formed only because the text ends: a lead byte and the trail bytes it allows so far.
  bool truncated = false;
};

// The character that starts at byte `at` (which must be inside the text). An ill-formed sequence
// reads as its maximal ill-formed subpart (the longest start of a valid sequence, else one byte),
// so a byte that cannot continue a sequence is left for the next read.
Utf8Char decode_utf8_at(std::string_view text, std::size_t at) noexcept;

// Reads a text one character at a time, each maximal ill-formed subpart as one U+FFFD.
class Utf8Reader {
 public:
  explicit Utf8Reader(std::string_view text) noexcept : text_(text) {}
  // The next character; nothing at the end of the text.
  std::optional<char32_t> next() noexcept {
    if (at_ >= text_.size()) return std::nullopt;
    const Utf8Char c = decode_utf8_at(text_, at_);
    at_ += c.size;
    return c.code_point;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

bool is_valid_utf8(std::string_view text) noexcept;

// The text with each maximal ill-formed subpart replaced by U+FFFD; well-formed text unchanged.
std::string repair_utf8(std::string_view text);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

// The number of bytes that are not UTF-8 trail bytes: for well-formed text, its code points.
std::size_t code_point_count(std::string_view text) noexcept;

// Unicode's White_Space property.
bool is_white_space(char32_t code_point) noexcept;

// The text without leading and trailing Unicode white space; a byte that starts no valid UTF-8
// sequence is not white space, and nothing inside the text changes.
std::string_view trim_white_space(std::string_view text) noexcept;

// Unicode's simple lower-case mapping of one code point (one code point to one code point).
char32_t to_lower(char32_t code_point) noexcept;

// Every well-formed character mapped by to_lower; ill-formed bytes are kept as they are.
std::string to_lower(std::string_view text);

// Unicode's full case mappings of one character, in UTF-8: one character may map to several
// ("ß" upper-cases to "SS").
std::string full_upper(char32_t code_point);
std::string full_lower(char32_t code_point);

// A text as a refusal quotes it: cut to `most` bytes at a character boundary, with "…" after a
// cut, so the sentence stays readable.
std::string clip_for_message(std::string_view text, std::size_t most = 80);

// A number as people write it in a sentence: the shortest form that reads back as the same value
// (2, 2.5, 0.1), never with an exponent.
std::string plain_number(double value);

}  // namespace velquorn::unicode
