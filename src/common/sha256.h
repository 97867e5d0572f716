#pragma once
// The SHA-256 of a text's bytes, as recorded beside the files the program makes for outside
// parties so that the file sent can be matched with the record kept.
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace velquorn::sha256 {

// 64 lower-case hexadecimal digits.
std::string hex_digest(std::string_view bytes);

// Any bytes as lower-case hexadecimal digits, high nibble first (digests, tokens, keys).
std::string hex(std::span<const unsigned char> bytes);

// The 32 bytes themselves, for a key or salt derived from the text.
std::array<unsigned char, 32> digest(std::string_view bytes);

}  // namespace velquorn::sha256
