#pragma once
// A list's search for rows holding a typed text. Every list's search passes here, so all of them
// refuse, in the same words, one longer than any text the books keep: it could match nothing, and
// the database refuses a pattern past 50,000 bytes in terms of its own.
#include <fmt/format.h>

#include <string>
#include <string_view>

#include "common/error.h"
#include "common/text_limits.h"
#include "db/param_query.h"

namespace velquorn::db {

// Appends `fragment` to the query as ParamQuery::add does, its parameter the pattern "%search%"
// with the text as typed ("%" and "_" keep their LIKE meaning, and LIKE ignores ASCII case). A
// search past text_limits::kMaxSearchChars characters is refused ("A search can be at most 4000
// characters.") and nothing is appended.
[[nodiscard]] inline Status add_search(ParamQuery& q, std::string_view fragment, std::string_view search) {
  if (!text_limits::within(search, text_limits::kMaxSearchChars))
    return fail(AppError::validation(std::string(text_limits::kSearchTooLong)));
  q.add(fragment, fmt::format("%{}%", search));
  return {};
}

}  // namespace velquorn::db
