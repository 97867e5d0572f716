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

// A moment as RFC 3339 in UTC, the offset written "+00:00": "2025-03-04T23:05:07+00:00", with a
// fraction only when there is one, in 3, 6 or 9 digits as the moment needs.
std::string rfc3339_utc(TimePoint when);
// An RFC 3339 date-time only ("T", "t" or a blank, then a "Z" or a numeric offset); the plain
// stored form without an offset is none here.
std::optional<TimePoint> parse_rfc3339(std::string_view text);

}  // namespace velquorn::clock
