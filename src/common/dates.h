#pragma once
// Calendar dates travel and are stored as "YYYY-MM-DD" text; arithmetic uses std::chrono.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace velquorn::dates {

// How strictly parse reads a date.
//  Strict: exactly "YYYY-MM-DD": four-digit year, zero-padded month and day, a real calendar
//    day. Anything else ("2024-3-5", "2024-02-30", " 2024-01-01") gives nullopt: dates are
//    compared as text, so a loosely written one would slip past range checks.
//  Loose: three pieces at "-", each an optional "+" and ASCII digits, with a year in 1900-2100,
//    a month in 1-12 and a day in 1-31; the day is not tested against its month, so the result
//    may name a day that does not exist (its ok() is false). Only for the form checks that
//    accept what the user typed before the strict form decides whether it enters the books.
enum class Form { Strict, Loose };
std::optional<std::chrono::year_month_day> parse(std::string_view text, Form form = Form::Strict);

bool is_valid(std::string_view text);

// The strict form as a value or a refusal: Validation "{text} is not a date", the text as
// received (cut to its first 64 bytes and "…" when longer).
Result<std::chrono::year_month_day> parse_iso_date(std::string_view text);

std::string format(std::chrono::year_month_day d);

// The date `days` later (earlier when negative); none when the answer leaves the years 1 to 9999
// a stored date is written with.
std::optional<std::chrono::year_month_day> add_days(std::chrono::year_month_day date, long long days);

// The days of a month (28 when the month cannot be formed).
unsigned days_in_month(int year, unsigned month);

// A stored date as people read it, the way the page shows dates: "Mar 7, 2025" for "2025-03-07"
// (the page's formatShortDate). Every printed document goes through here, so a date reads the
// same on screen, on an invoice, a check and a pay stub. A text that is no calendar date comes
// back unchanged (trimmed), and so does the empty text.
std::string display(std::string_view stored);

// The program-wide date check of a form field, with the field's label in front (Validation):
// "{label} cannot be empty" (blank after trimming), "{label} must be in YYYY-MM-DD format" (not
// three pieces at "-"), "{label} must be a valid date in YYYY-MM-DD format" (not a Loose date).
// Callers that store the date in the books test it with is_valid too.
Status validate_date(std::string_view value, std::string_view label);

}  // namespace velquorn::dates
