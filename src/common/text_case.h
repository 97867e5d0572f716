#pragma once
// Upper- and lower-casing a whole text by Unicode's full mappings (common/text maps one
// character), for the codes the program stores upper-case and the headers it matches lower-case.
#include <string>
#include <string_view>

namespace velquorn::unicode {

// Every well-formed character mapped by full_upper ("ß" becomes "SS", so the text may grow);
// ill-formed bytes are kept as they are.
std::string full_upper(std::string_view text);
// Likewise by full_lower.
std::string full_lower(std::string_view text);

}  // namespace velquorn::unicode
