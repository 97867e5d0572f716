#pragma once
// Field checks shared by the validators of many record kinds. Each takes the value and the label
// that names the field for the user, never changes the value, and refuses with a Validation error.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/text.h"

namespace velquorn::validation_service {

// Refuses a value with nothing left after trimming white space (every Unicode White_Space
// character counts, the no-break space included): "{label} cannot be empty".
Status require_non_empty(std::string_view value, std::string_view label);

// Like require_non_empty for a field that may be left out: an absent value passes, a present one
// with nothing left after trimming is refused: "{label} cannot be blank".
Status require_not_blank(const std::optional<std::string>& value, std::string_view label);

// "{label} cannot be empty" for a blank value; "{label} is not a valid email address" unless the
// trimmed value has exactly one at sign with text before it and a full stop after it.
Status validate_email(std::string_view value, std::string_view label);

// The value must equal one of the words byte for byte: "{label} must be one of: a, b, c".
Status validate_one_of(std::string_view value, std::span<const std::string_view> allowed,
                       std::string_view label);

// The value without leading and trailing Unicode White_Space characters (UTF-8).
using unicode::trim_white_space;

}  // namespace velquorn::validation_service
