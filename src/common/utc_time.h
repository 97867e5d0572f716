#pragma once
// Moments kept as UTC text, the form SQLite's datetime('now') writes: "YYYY-MM-DD HH:MM:SS".
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"

namespace velquorn::clock {

// A moment as UTC text "YYYY-MM-DD HH:MM:SS" (whole seconds, rounded down).
std::string utc_text(TimePoint when);
// That form, or an RFC 3339 date-time ("T", "t" or a blank between date and time, an optional
// fraction, "Z" or a numeric offset), as the moment it names. None for any other text.
std::optional<TimePoint> parse_utc_text(std::string_view text);

}  // namespace velquorn::clock
