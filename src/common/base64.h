#pragma once
// Base64 with the standard alphabet (A-Z, a-z, 0-9, "+", "/"), no line breaks. Bytes cross between
// the page and the core in this form, and stored secrets and password hashes carry it too.
//
// Decoding is strict: only canonical text is accepted, so every byte string has exactly one
// accepted form. A character outside the alphabet, misplaced or missing padding, a length that
// cannot occur, or non-zero unused bits in the last character is refused with a description of
// the fault (a Validation error whose message is that description), one of
//   "Invalid symbol {byte value}, offset {index}."       a stray character or a misplaced "="
//   "Invalid input length: {characters}"                  a last group of a single character
//   "Invalid padding"                                     "=" padding missing or incomplete
//   "Invalid last symbol {byte value}, offset {index}."  unused bits of the last character set
// The page shows these descriptions inside its own messages, so they are part of the interface.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"

namespace velquorn::base64 {

// Padded with "=" to a multiple of four characters.
std::string encode(std::span<const unsigned char> bytes);
std::string encode(std::string_view bytes);
// Without the "=" padding (the form used inside password-hash strings).
std::string encode_unpadded(std::span<const unsigned char> bytes);
std::string encode_unpadded(std::string_view bytes);

// Padded text only: the length must be a multiple of four.
Result<std::string> decode(std::string_view text);
// Unpadded text only: any "=" is refused.
Result<std::string> decode_unpadded(std::string_view text);

// The forgiving form in which outside files reach the core: white space trimmed from both ends,
// line feeds and carriage returns anywhere skipped, "=" at the end dropped, and leftover bits
// (fewer than eight) ignored, so "QQ" and "QQ==" and "QQ=\n" all give "A". Any other character
// outside the alphabet is refused with "Invalid base64 character" (a Validation error). The
// decoded size is bounded before anything is decoded: when the text could give more than
// `max_bytes`, it is refused with "File is too large" and nothing is allocated for it.
Result<std::string> decode_forgiving(std::string_view text, std::size_t max_bytes);

// The encoded length of n bytes, padded.
constexpr std::size_t encoded_size(std::size_t n) { return 4 * ((n + 2) / 3); }

}  // namespace velquorn::base64
