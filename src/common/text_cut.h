#pragma once
// Cutting a stored text to a number of characters (kept apart from common/text.h, which nearly
// every source includes).
#include <cstddef>
#include <string>
#include <string_view>

namespace velquorn::unicode {

// The first `most` characters of a text (code points; an ill-formed sequence counts as one).
std::string first_characters(std::string_view text, std::size_t most);

// The most characters of a value from outside (the page, a file) that a message repeats.
inline constexpr std::size_t kEchoedCharacters = 40;
// A value from outside as a refusal repeats it: whole when it is short, else its first
// kEchoedCharacters characters and "…"; ill-formed UTF-8 made readable. A megabyte sent as a
// currency code or a number is named by its start, not sent back.
std::string echoed(std::string_view text);

// The most characters a refusal may have when it leaves the program (a command's rejection, a
// host's error reply). Every quoted value goes through `echoed`; this bound is the last line of
// defence for a message that still quotes something whole, so a reply never grows with its input.
inline constexpr std::size_t kMostRefusalCharacters = 2000;
// A refusal as it is sent: unchanged up to kMostRefusalCharacters characters, else its first
// kMostRefusalCharacters - 1 characters and "…" (cut on a character boundary).
std::string bounded_refusal(std::string text);

}  // namespace velquorn::unicode
