#pragma once
// Cutting a stored text to a number of characters (kept apart from common/text.h, which nearly
// every source includes).
#include <cstddef>
#include <string>
#include <string_view>

namespace velquorn::unicode {

// The first `most` characters of a text (code points; an ill-formed sequence counts as one).
std::string first_characters(std::string_view text, std::size_t most);

}  // namespace velquorn::unicode
