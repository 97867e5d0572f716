#pragma once
// The longest texts the books take from outside files (IIF files, the web connector's requests
// and .qwc files): each level of a name of a list element (a customer, vendor, account, item or
// class; "Parent:Child" has two) and any other text (a memo, an address line, a description).
// A longer one is refused, never cut: a cut name could become another's, and a text of
// megabytes slows every list and report that shows it.
#include <cstddef>
#include <string_view>

#include "common/text.h"

namespace velquorn::text_limits {

inline constexpr std::size_t kMaxNameChars = 100;
inline constexpr std::size_t kMaxTextChars = 4000;
// The few texts that are documents in their own right: a message template's body, the invoice a
// recurring one repeats. A megabyte of either is no document a person wrote.
inline constexpr std::size_t kMaxDocumentChars = 200000;

// A list's search text: longer than any text the books keep, it could match nothing, and the
// database refuses a pattern past 50,000 bytes. "A search can be at most 4000 characters."
inline constexpr std::size_t kMaxSearchChars = kMaxTextChars;
inline constexpr std::string_view kSearchTooLong = "A search can be at most 4000 characters.";

// At most `max` characters (code points of UTF-8).
inline bool within(std::string_view text, std::size_t max) {
  return text.size() <= max || unicode::code_point_count(text) <= max;
}

// Each level of the name ("A:B:C") within kMaxNameChars, and the whole within kMaxTextChars.
inline bool name_within(std::string_view name) {
  if (!within(name, kMaxTextChars)) return false;
  for (std::size_t start = 0;;) {
    const auto colon = name.find(':', start);
    if (!within(name.substr(start, colon == std::string_view::npos ? colon : colon - start),
                kMaxNameChars))
      return false;
    if (colon == std::string_view::npos) return true;
    start = colon + 1;
  }
}

}  // namespace velquorn::text_limits

namespace velquorn::text_limits {

// A text whose reader bounds it in words of its own, so the field reader adds none (0 in a
// field's shape): a list's search ("A search can be at most 4000 characters."), a name its
// service cuts to length rather than refuses.
inline constexpr std::size_t kBoundWhereRead = static_cast<std::size_t>(-1);

// The bound of a text field or argument whose declaration names none, by its key: a name, a
// number or a code as the page's forms bound them (kMaxNameChars), any other text as a memo
// (kMaxTextChars). The few that hold more (a template's body, a picture's bytes) say so.
// 0 is no bound of the field reader's own.
constexpr std::size_t bound_by_key(std::string_view key) {
  if (key == "search") return 0;  // every list refuses it in its own words (db/list_search.h)
  constexpr std::string_view kNameEnds[] = {"name", "Name", "number", "Number", "code", "Code"};
  for (std::string_view end : kNameEnds)
    if (key.ends_with(end)) return kMaxNameChars;
  return kMaxTextChars;
}

}  // namespace velquorn::text_limits
