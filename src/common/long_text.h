#pragma once
// A text argument that is not a field of the books but a whole file or document handed over as
// text (an import's contents, a picture's bytes in base64): it has no bound of a record's text,
// only the bound of a request itself. A std::string underneath, as the command takes it.
// Also a text its command reads on terms of its own that leave no room for a field's bound: a
// name matched against a fixed list, or one the service trims and cuts to length.
#include <string>
#include <utility>

namespace velquorn {

struct LongText : std::string {
  using std::string::string;
  LongText() = default;
  LongText(const std::string& text) : std::string(text) {}        // NOLINT: the text it holds
  LongText(std::string&& text) : std::string(std::move(text)) {}  // NOLINT
};

}  // namespace velquorn
