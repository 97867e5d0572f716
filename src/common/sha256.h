#pragma once
// The SHA-256 of a text's bytes, as recorded beside the files the program makes for outside
// parties so that the file sent can be matched with the record kept.
#include <string>
#include <string_view>

namespace velquorn::sha256 {

// 64 lower-case hexadecimal digits.
std::string hex_digest(std::string_view bytes);

}  // namespace velquorn::sha256
