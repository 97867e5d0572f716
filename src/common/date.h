#pragma once
// A calendar date as the books keep it: "YYYY-MM-DD" text. It is a std::string underneath, so
// the code that compares, binds and prints a date as text keeps doing so; what makes it a date is
// how it is read. From the page, the host or a file it is read by the one strict parser
// (dates::parse), and anything else is refused in the field's words; from a stored row it is read
// as the text it is, so rows kept before that rule read as they always did.
#include <string>
#include <string_view>
#include <utility>

namespace velquorn {

struct Date : std::string {
  using std::string::string;
  Date() = default;
  Date(const std::string& text) : std::string(text) {}        // NOLINT: a text is a date's form
  Date(std::string&& text) : std::string(std::move(text)) {}  // NOLINT
};

}  // namespace velquorn
