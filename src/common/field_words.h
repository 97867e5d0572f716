#pragma once
// How a refusal names the field it refuses: by the words people read for its key, so the page's
// record fields ("company_name") and command arguments ("asOfDate") are both named "Company name"
// and "As of date", whichever path the value came by.
#include <cstddef>
#include <string>
#include <string_view>

namespace velquorn::field_words {

// The key as words: its parts at "_" and before each capital, the first capitalised and the rest
// in lower case ("payPeriodStart" gives "Pay period start").
std::string label(std::string_view key);

// "{Label} can be at most {max} characters." (the value itself is never repeated: it may be a
// megabyte).
std::string too_long(std::string_view key, std::size_t max);

// "{Label} must be a date written YYYY-MM-DD, not "{value}"." with the value as refusals quote
// one (unicode::echoed).
std::string not_a_date(std::string_view key, std::string_view value);

// Whether `text` is a date as the books take one (the strict form of dates::parse).
bool is_date(std::string_view text);

// Whether an optional date's text says "no date": empty, as a cleared date input gives, or only
// white space (a filing paid "   " is paid today, a template ending "  " has no end).
bool is_no_date(std::string_view text);

}  // namespace velquorn::field_words
