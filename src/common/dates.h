#pragma once
// Calendar dates travel and are stored as "YYYY-MM-DD" text; arithmetic uses std::chrono.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace velquorn::dates {

// Accepts exactly "YYYY-MM-DD": four-digit year, zero-padded month and day, a real calendar day.
// Anything else ("2024-3-5", "2024-02-30", " 2024-01-01") gives nullopt: dates are compared as
// text, so a loosely written one would slip past range checks.
std::optional<std::chrono::year_month_day> parse(std::string_view text);

bool is_valid(std::string_view text);

std::string format(std::chrono::year_month_day d);

}  // namespace velquorn::dates
