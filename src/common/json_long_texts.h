#pragma once
// Reading a JSON text that holds a whole file as one of its texts (a call's arguments).
#include <cstddef>
#include <string_view>

#include "common/json.h"

namespace velquorn {

// The strict reader, parse_json_nested_at_most, with the texts of 64 KiB and more decoded apart
// from the rest of the text, which the JSON library would hold three or four times over: the same
// value or the same refusal (a refused text is read again whole, so the refusal names its place
// in the text as it came), at a fraction of the memory.
StrictJson parse_json_setting_long_texts_apart(std::string_view text, std::size_t max_depth);

}  // namespace velquorn
